#pragma once

#include <unistd.h>

#include <fstream>

namespace kivo::bench {

// This process's resident memory now, in MB (2^20 bytes).
inline double residentMb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
         (1024.0 * 1024.0);
}

}  // namespace kivo::bench
