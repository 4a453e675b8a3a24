#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace kivo::server {

// Admits password checks. Each check takes about 64 MiB and a noticeable
// time by design, so only a few run or wait at once, and the last place is
// kept for peers without recent failures, so that a guesser cannot take
// every place. Failed sign-ins are slowed: a user name that keeps failing
// from one peer (see peerKey) waits before its next check there, longer
// after each further failure; so does a user name failing from many peers
// at once, at each peer that failed for it lately (one without failures,
// the administrator's own desktop, is not held back). Another name from the same peer, as a
// colleague behind the school's one address signs in, does not wait for the guesser. Times are
// monotonic milliseconds. Used on the main loop only.
class SignInGate {
 public:
  using Milliseconds = std::int64_t;
  struct Limits {
    std::size_t checksAtOnce = 4;
    int freeFailures = 5;       // failures in a row of one name from one peer before it waits
    int freeNameFailures = 20;  // failures of one name from all peers before it waits
    Milliseconds firstWait = 1000;
    Milliseconds longestWait = 60'000;
    Milliseconds forgetAfter = Milliseconds{15} * 60'000;  // failures count this long
    std::size_t keysKept = 10'000;                         // of each kind
  };

  enum class Verdict { kAdmitted, kBusy, kWait };
  struct Admission {
    Verdict verdict;
    Milliseconds retryAfter = 0;  // for kBusy and kWait
  };

  explicit SignInGate(Limits limits)
      : limits_(limits),
        byPeerAndName_(limits, limits.freeFailures),
        byName_(limits, limits.freeNameFailures),
        byPeer_(limits, limits.freeFailures) {}

  // kAdmitted takes one of the places; finished() gives it back.
  // `sharedNameWait`: the wait of the name as the servers sharing its
  // failures count them (see nameWait), held like this gate's own.
  Admission admit(const std::string& peer, const std::string& username, Milliseconds now,
                  Milliseconds sharedNameWait = 0);
  // How long a name must still wait after `count` failures in a row from any
  // peers, the last `msAgo` milliseconds ago.
  Milliseconds nameWait(int count, Milliseconds msAgo) const;
  void finished(const std::string& peer, const std::string& username, bool succeeded,
                Milliseconds now);

 private:
  // Recent failures under one kind of key, with the wait they impose.
  class Failures {
   public:
    Failures(Limits limits, int freeFailures) : limits_(limits), freeFailures_(freeFailures) {}
    // How long `key` must still wait at `now`; 0 when it need not.
    Milliseconds waitLeft(const std::string& key, Milliseconds now);
    bool recent(const std::string& key, Milliseconds now);
    void failed(const std::string& key, Milliseconds now);
    void forget(const std::string& key) { entries_.erase(key); }
    // When a key that failed `count` times, the last at `last`, may try again.
    Milliseconds notBefore(int count, Milliseconds last) const;

   private:
    struct Entry {
      int count = 0;
      Milliseconds last = 0;
      Milliseconds notBefore = 0;
    };
    void makeRoom(Milliseconds now);

    Limits limits_;
    int freeFailures_;
    std::map<std::string, Entry> entries_;
  };

  Limits limits_;
  std::size_t running_ = 0;
  Failures byPeerAndName_;
  Failures byName_;
  Failures byPeer_;  // only whether a peer failed lately
};

}  // namespace kivo::server
