#pragma once

#include <memory>
#include <typeindex>
#include <unordered_map>

namespace kivo::runtime {

// Native services registered by the plug-ins and reached by the application
// only through here. One instance per process; UI thread only.
//
// A service is an abstract interface (url_launcher.h, animation_player.h, ...);
// a plug-in provides an implementation, the application asks for the interface
// and gets nullptr when no plug-in provides it.
class ServiceRegistry {
 public:
  static ServiceRegistry& instance();

  template <class Interface>
  void provide(std::shared_ptr<Interface> service) {
    services_[std::type_index(typeid(Interface))] = std::move(service);
  }

  template <class Interface>
  [[nodiscard]] std::shared_ptr<Interface> get() const {
    auto found = services_.find(std::type_index(typeid(Interface)));
    if (found == services_.end())
      return nullptr;
    return std::static_pointer_cast<Interface>(found->second);
  }

  // Tests replace services with recording fakes and restore the registry after.
  void clear() { services_.clear(); }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> services_;
};

}  // namespace kivo::runtime
