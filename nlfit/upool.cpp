#include "nlfit/upool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace nlfit {

namespace {

// The job word: generation (bits 32..63), number of parts (bits 16..31) and
// the next part to hand out (bits 0..15). A thread claims a part by one
// compare-and-swap on it, which also proves that the part belongs to the
// generation it saw, so a worker that wakes late can never take a part of a
// newer job with an older job's procedure.
constexpr uint64_t PARTMASK = 0xFFFF;

inline uint64_t GENOF(uint64_t W) { return W >> 32; }
inline int32_t NPARTSOF(uint64_t W) { return static_cast<int32_t>((W >> 16) & PARTMASK); }
inline int32_t NEXTOF(uint64_t W) { return static_cast<int32_t>(W & PARTMASK); }

// How long an idle worker spins before it goes to sleep: longer than the
// gaps between the passes of one fit, short against the time between fits.
constexpr std::chrono::microseconds SPINTIME{50};
// Spin rounds of the caller waiting for the workers' last parts before it
// starts yielding its processor (a worker may have been preempted).
constexpr int32_t WAITROUNDS = 2000;
// Whether sharing a job pays depends on the machine: on a quiet multi-core
// processor it nearly halves the time; on one busy with other programs the
// woken workers compete with the caller and sharing costs time. So the pool
// measures: it keeps a running average of the wall time per part for jobs
// run alone and for jobs shared, runs each job the way that is faster now,
// and every PROBEEVERY-th job the other way, to notice a change. Either way
// gives the same results.
constexpr int64_t PROBEEVERY = 32;

// The processors this process may run on: its affinity mask, which taskset,
// a container or a cgroup's cpuset may have narrowed to fewer than the
// machine has (workers beyond them only take turns on the same processors,
// and spin while they wait); else the hardware's threads.
int32_t USABLEPROCESSORS() {
#if defined(__linux__)
  cpu_set_t SET;
  CPU_ZERO(&SET);
  if (sched_getaffinity(0, sizeof SET, &SET) == 0) return CPU_COUNT(&SET);
#endif
  return static_cast<int32_t>(std::thread::hardware_concurrency());
}

inline void CPURELAX() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

class TPOOL {
 public:
  TPOOL() { THREADS = std::clamp<int32_t>(USABLEPROCESSORS(), 1, 8); }
  TPOOL(const TPOOL&) = delete;
  TPOOL& operator=(const TPOOL&) = delete;

  ~TPOOL() {
    {
      const std::lock_guard<std::mutex> LOCK(MUTEX);
      STOP.store(true);
      WORD.fetch_add(uint64_t{1} << 32);
    }
    WAKE.notify_all();
    for (std::thread& T : WORKERS) T.join();
  }

  int32_t MAXTHREADS() const { return THREADS; }

  void RUN(int32_t NPARTS, int32_t NTHREADS, TPARTPROC PARTPROC, void* CTX) {
    NTHREADS = std::min(NTHREADS, THREADS);
    if (NTHREADS <= 1 || NPARTS <= 1 || NPARTS > static_cast<int32_t>(PARTMASK)) {
      for (int32_t P = 0; P < NPARTS; ++P) PARTPROC(CTX, P);
      return;
    }
    // The workers serve one job at a time. A caller that comes while another
    // thread's job runs (fits on several threads at once, each already
    // keeping a core busy) does its parts alone; the results are the same.
    const std::unique_lock<std::mutex> OWNER(RUNLOCK, std::try_to_lock);
    if (!OWNER.owns_lock()) {
      for (int32_t P = 0; P < NPARTS; ++P) PARTPROC(CTX, P);
      return;
    }
    ++JOBS;
    bool SHARED;
    if (WARMPROBE) {
      // The second job of a probe of sharing, with the workers awake.
      SHARED = true;
      WARMPROBE = false;
    } else {
      SHARED = !(AVGPART[1] > AVGPART[0]);  // untried modes count as 0
      if (JOBS % PROBEEVERY == 0) SHARED = !SHARED;
    }
    const auto START_ = std::chrono::steady_clock::now();
    bool COLD = false;
    if (SHARED) {
      COLD = RUNSHARED(NPARTS, NTHREADS, PARTPROC, CTX);
    } else {
      for (int32_t P = 0; P < NPARTS; ++P) PARTPROC(CTX, P);
    }
    const double PERPART =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - START_).count() / NPARTS;
    // A shared job that had to wake a sleeping worker paid for the wake-up,
    // which jobs that follow each other closely (the passes of a fit) do
    // not: it is not counted, and the next job is shared again to measure
    // sharing with the workers awake. Otherwise sharing would be judged
    // only by its probes, which come after the workers fell asleep during
    // jobs run alone, and would never win.
    if (COLD) {
      WARMPROBE = true;
      return;
    }
    double& AVG = AVGPART[SHARED ? 1 : 0];
    AVG = AVG == 0.0 ? PERPART : 0.875 * AVG + 0.125 * PERPART;
  }

  int64_t WORKERPARTS() const { return BYWORKERS.load(); }

 private:
  // Runs the job on the caller and NTHREADS-1 workers; true when a worker
  // was asleep and had to be woken (or started) for it.
  bool RUNSHARED(int32_t NPARTS, int32_t NTHREADS, TPARTPROC PARTPROC, void* CTX) {
    bool COLD = static_cast<int32_t>(WORKERS.size()) < NTHREADS - 1;
    START(NTHREADS - 1);
    // Publish the job: the procedure first, then the word that hands it out.
    PROC = PARTPROC;
    PROCCTX = CTX;
    DONE.store(0);
    const uint64_t GEN = GENOF(WORD.load()) + 1;
    WORD.store((GEN << 32) | (static_cast<uint64_t>(NPARTS) << 16));
    if (SLEEPING.load() > 0) {
      COLD = true;
      const std::lock_guard<std::mutex> LOCK(MUTEX);
      WAKE.notify_all();
    }
    WORK(GEN, false);
    // The remaining parts are being done by workers: wait for them.
    for (int32_t I = 0; DONE.load() < NPARTS; ++I) {
      if (I < WAITROUNDS)
        CPURELAX();
      else
        std::this_thread::yield();
    }
    return COLD;
  }

  // Takes and does parts of job GEN until none is left.
  void WORK(uint64_t GEN, bool WORKER) {
    int32_t COUNT = 0;
    for (;;) {
      uint64_t W = WORD.load();
      int32_t PART = -1;
      while (GENOF(W) == GEN && NEXTOF(W) < NPARTSOF(W)) {
        if (WORD.compare_exchange_weak(W, W + 1)) {
          PART = NEXTOF(W);
          break;
        }
      }
      if (PART < 0) break;
      PROC(PROCCTX, PART);
      ++COUNT;
      DONE.fetch_add(1);
    }
    if (WORKER && COUNT > 0) BYWORKERS.fetch_add(COUNT);
  }

  // Starts workers until there are at least N.
  void START(int32_t N) {
    while (static_cast<int32_t>(WORKERS.size()) < N) {
      const uint64_t SEEN = GENOF(WORD.load());
      WORKERS.emplace_back([this, SEEN] { WORKERLOOP(SEEN); });
    }
  }

  void WORKERLOOP(uint64_t SEEN) {
    for (;;) {
      uint64_t GEN = GENOF(WORD.load());
      const auto SPINEND = std::chrono::steady_clock::now() + SPINTIME;
      for (int32_t I = 1; GEN == SEEN; ++I) {
        CPURELAX();
        GEN = GENOF(WORD.load());
        if ((I & 63) == 0 && std::chrono::steady_clock::now() > SPINEND) break;
      }
      if (GEN == SEEN) {
        std::unique_lock<std::mutex> LOCK(MUTEX);
        SLEEPING.fetch_add(1);
        WAKE.wait(LOCK, [this, SEEN] { return GENOF(WORD.load()) != SEEN; });
        SLEEPING.fetch_sub(1);
        GEN = GENOF(WORD.load());
      }
      if (STOP.load()) return;
      WORK(GEN, true);
      SEEN = GEN;
    }
  }

  int32_t THREADS = 1;
  int64_t JOBS = 0;                // jobs that could be shared
  double AVGPART[2] = {0.0, 0.0};  // ns per part: alone, shared
  bool WARMPROBE = false;          // share the next job (see RUN)
  std::vector<std::thread> WORKERS;
  std::mutex RUNLOCK;  // held by the thread whose job the workers serve
  std::mutex MUTEX;
  std::condition_variable WAKE;
  // All sequentially consistent: the caller's store of WORD and load of
  // SLEEPING, against a worker's increment of SLEEPING and load of WORD,
  // make sure that a worker going to sleep either sees the new job or is
  // woken.
  std::atomic<uint64_t> WORD{0};
  std::atomic<int32_t> DONE{0};
  std::atomic<int32_t> SLEEPING{0};
  std::atomic<bool> STOP{false};
  std::atomic<int64_t> BYWORKERS{0};
  // Written by the caller only while no part of a job is out; read by a
  // thread only after it claimed a part of the current job.
  TPARTPROC PROC = nullptr;
  void* PROCCTX = nullptr;
};

TPOOL& POOL() {
  static TPOOL P;
  return P;
}

}  // namespace

int32_t MAXTHREADS() { return POOL().MAXTHREADS(); }

void RUN(int32_t NPARTS, int32_t THREADS, TPARTPROC PARTPROC, void* CTX) {
  POOL().RUN(NPARTS, THREADS, PARTPROC, CTX);
}

int64_t WORKERPARTS() { return POOL().WORKERPARTS(); }

}  // namespace nlfit
