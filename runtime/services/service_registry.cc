/*
 * The registry is built during the first call to instance().
 */
#include "runtime/services/service_registry.h"

namespace kivo::runtime {

ServiceRegistry& ServiceRegistry::instance() {
  static ServiceRegistry registry;
  return registry;
}

}  // namespace kivo::runtime
