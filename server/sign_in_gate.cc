#include "server/sign_in_gate.h"

#include <algorithm>

namespace kivo::server {

SignInGate::Admission SignInGate::admit(const std::string& address, Milliseconds now) {
  if (auto it = failures_.find(address); it != failures_.end()) {
    if (now - it->second.last > limits_.forgetAfter) {
      failures_.erase(it);
    } else if (now < it->second.notBefore) {
      return {Verdict::kWait, it->second.notBefore - now};
    }
  }
  if (running_ >= limits_.checksAtOnce) {
    return {Verdict::kBusy, 1000};
  }
  ++running_;
  return {Verdict::kAdmitted};
}

void SignInGate::finished(const std::string& address, bool succeeded, Milliseconds now) {
  --running_;
  if (succeeded) {
    failures_.erase(address);
    return;
  }
  if (!failures_.contains(address)) {
    forgetOld(now);
  }
  auto& failures = failures_[address];
  ++failures.count;
  failures.last = now;
  if (failures.count >= limits_.freeFailures) {
    int doublings = std::min(failures.count - limits_.freeFailures, 30);
    failures.notBefore = now + std::min(limits_.firstWait << doublings, limits_.longestWait);
  }
}

void SignInGate::forgetOld(Milliseconds now) {
  if (failures_.size() < limits_.addressesKept) {
    return;
  }
  std::erase_if(failures_,
                [&](const auto& entry) { return now - entry.second.last > limits_.forgetAfter; });
  if (failures_.size() >= limits_.addressesKept) {
    // Still full of recent failures: the oldest goes.
    failures_.erase(std::min_element(
        failures_.begin(), failures_.end(),
        [](const auto& a, const auto& b) { return a.second.last < b.second.last; }));
  }
}

}  // namespace kivo::server
