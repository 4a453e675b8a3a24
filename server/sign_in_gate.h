#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace kivo::server {

// Admits password checks. Each check takes about 64 MiB and a noticeable
// time by design, so only a few run or wait at once; and an address whose
// sign-ins keep failing waits before its next check, longer after each
// further failure, so that guessing passwords is slow. Times are monotonic
// milliseconds. Used on the main loop only.
class SignInGate {
 public:
  using Milliseconds = std::int64_t;
  struct Limits {
    std::size_t checksAtOnce = 4;
    int freeFailures = 5;  // failures in a row before an address waits
    Milliseconds firstWait = 1000;
    Milliseconds longestWait = 60'000;
    Milliseconds forgetAfter = 15 * 60'000;  // an address's failures count this long
    std::size_t addressesKept = 10'000;
  };

  enum class Verdict { kAdmitted, kBusy, kWait };
  struct Admission {
    Verdict verdict;
    Milliseconds retryAfter = 0;  // for kBusy and kWait
  };

  explicit SignInGate(Limits limits) : limits_(limits) {}

  // kAdmitted takes one of the places; finished() gives it back.
  Admission admit(const std::string& address, Milliseconds now);
  void finished(const std::string& address, bool succeeded, Milliseconds now);

 private:
  struct Failures {
    int count = 0;
    Milliseconds last = 0;
    Milliseconds notBefore = 0;
  };
  void forgetOld(Milliseconds now);

  Limits limits_;
  std::size_t running_ = 0;
  std::map<std::string, Failures> failures_;
};

}  // namespace kivo::server
