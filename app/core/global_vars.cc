#include "app/core/global_vars.h"

#include <cstdlib>

namespace kivo {

std::string resolveApiAddress(const char* environment_value, const std::string& built_in) {
  std::string address =
      environment_value != nullptr && *environment_value != '\0' ? environment_value : built_in;
  while (!address.empty() && address.back() == '/')
    address.pop_back();
  return address;
}

GlobalVars& globalVars() {
  static GlobalVars vars(
      resolveApiAddress(std::getenv("KIVO_API_ADDRESS"), KIVO_BUILT_IN_API_ADDRESS));
  return vars;
}

}  // namespace kivo
