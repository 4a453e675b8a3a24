#pragma once

#include <functional>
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
    makers_.erase(key<Interface>());
    services_[key<Interface>()] = std::move(service);
  }

  // Provides the service that `make` makes when it is first asked for, so
  // that a plug-in's code and libraries are loaded only once they are used.
  // What `make` returns is kept, nullptr too: a service that cannot be made
  // is not tried again.
  template <class Interface>
  void provideOnFirstUse(std::function<std::shared_ptr<Interface>()> make) {
    services_.erase(key<Interface>());
    makers_[key<Interface>()] = [make = std::move(make)] { return std::shared_ptr<void>(make()); };
  }

  template <class Interface>
  [[nodiscard]] std::shared_ptr<Interface> get() {
    auto found = services_.find(key<Interface>());
    if (found == services_.end()) {
      auto maker = makers_.find(key<Interface>());
      if (maker == makers_.end())
        return nullptr;
      auto make = std::move(maker->second);
      makers_.erase(maker);
      found = services_.emplace(key<Interface>(), make()).first;
    }
    return std::static_pointer_cast<Interface>(found->second);
  }

  // Tests replace services with recording fakes and restore the registry after.
  void clear() {
    services_.clear();
    makers_.clear();
  }

 private:
  template <class Interface>
  static std::type_index key() {
    return std::type_index(typeid(Interface));
  }

  std::unordered_map<std::type_index, std::shared_ptr<void>> services_;
  std::unordered_map<std::type_index, std::function<std::shared_ptr<void>()>> makers_;
};

}  // namespace kivo::runtime
