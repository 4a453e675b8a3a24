/*
 * Decides whether a password check may start now, must wait, or finds the places taken. admit()
 * asks tables of failures kept by peer and name, by name alone and by peer alone, and counts an
 * admitted check in running_. finished() must follow each admission exactly once: it gives the
 * place back and records the outcome that later admissions see.
 */
#include "server/sign_in_gate.h"

#include <algorithm>

namespace kivo::server {
namespace {

std::string pairKey(const std::string& peer, const std::string& username) {
  // A user name may hold any character but NUL (a sign-in body is JSON text
  // whose strings are checked), so NUL keeps the two apart.
  return peer + std::string(1, '\0') + username;
}

}  // namespace

SignInGate::Admission SignInGate::admit(const std::string& peer, const std::string& username,
                                        Milliseconds now, Milliseconds sharedNameWait) {
  auto pair = pairKey(peer, username);
  auto wait = byPeerAndName_.waitLeft(pair, now);
  // The name-wide wait holds back only peers that failed for the name
  // themselves: guessers elsewhere must not lock its administrator out.
  if (byPeerAndName_.recent(pair, now)) {
    wait = std::max({wait, byName_.waitLeft(username, now), sharedNameWait});
  }
  if (wait > 0) {
    return {Verdict::kWait, wait};
  }
  // With four places and three taken, a peer that failed lately is told kBusy while another peer
  // still gets the fourth.
  bool lastPlace = running_ + 1 == limits_.checksAtOnce;
  if (running_ >= limits_.checksAtOnce || (lastPlace && byPeer_.recent(peer, now))) {
    return {Verdict::kBusy, 1000};
  }
  ++running_;
  return {Verdict::kAdmitted};
}

void SignInGate::finished(const std::string& peer, const std::string& username, bool succeeded,
                          Milliseconds now) {
  --running_;
  if (succeeded) {
    // Only this pair starts afresh; the failures of the name and of the peer stand until they age
    // out.
    byPeerAndName_.forget(pairKey(peer, username));
    return;
  }
  byPeerAndName_.failed(pairKey(peer, username), now);
  byName_.failed(username, now);
  byPeer_.failed(peer, now);
}

SignInGate::Milliseconds SignInGate::nameWait(int count, Milliseconds msAgo) const {
  if (msAgo > limits_.forgetAfter) {
    return 0;
  }
  // With 0 as the last failure, notBefore gives the bare length of the wait, from which the time
  // already passed is taken.
  return std::max<Milliseconds>(byName_.notBefore(count, 0) - msAgo, 0);
}

SignInGate::Milliseconds SignInGate::Failures::notBefore(int count, Milliseconds last) const {
  if (count < freeFailures_) {
    return 0;
  }
  // With five free failures and the default waits, the fifth failure gives 1000 ms, the sixth
  // 2000, and the eleventh 64,000, cut to 60,000. The bound of 30 keeps the shift in range however
  // high the count climbs.
  int doublings = std::min(count - freeFailures_, 30);
  return last + std::min(limits_.firstWait << doublings, limits_.longestWait);
}

SignInGate::Milliseconds SignInGate::Failures::waitLeft(const std::string& key, Milliseconds now) {
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    return 0;
  }
  if (now - it->second.last > limits_.forgetAfter) {
    entries_.erase(it);
    return 0;
  }
  return std::max<Milliseconds>(it->second.notBefore - now, 0);
}

bool SignInGate::Failures::recent(const std::string& key, Milliseconds now) {
  auto it = entries_.find(key);
  return it != entries_.end() && now - it->second.last <= limits_.forgetAfter;
}

void SignInGate::Failures::failed(const std::string& key, Milliseconds now) {
  if (!entries_.contains(key)) {
    // Must come before the insertion: a fresh entry has last 0 and would itself be dropped as the
    // oldest.
    makeRoom(now);
  }
  auto& entry = entries_[key];
  if (now - entry.last > limits_.forgetAfter) {
    entry = {};
  }
  ++entry.count;
  entry.last = now;
  if (entry.count >= freeFailures_) {
    entry.notBefore = notBefore(entry.count, now);
  }
}

void SignInGate::Failures::makeRoom(Milliseconds now) {
  if (entries_.size() < limits_.keysKept) {
    return;
  }
  std::erase_if(entries_,
                [&](const auto& entry) { return now - entry.second.last > limits_.forgetAfter; });
  if (entries_.size() >= limits_.keysKept) {
    // Still full of recent failures: the oldest goes.
    entries_.erase(std::min_element(
        entries_.begin(), entries_.end(),
        [](const auto& a, const auto& b) { return a.second.last < b.second.last; }));
  }
}

}  // namespace kivo::server
