// upool: a small persistent pool of worker threads for the engine's passes
// over the data points.
//
// A job is a number of parts 0..NPARTS-1; the calling thread and the
// workers take parts one at a time until none is left, and RUN returns when
// every part is done. Which thread did a part is left to chance, so a part
// must write only its own results: callers that combine them (sums) do so
// afterwards in part order, which makes the combined value independent of
// the number of threads.
//
// Sharing pays on a quiet multi-core processor and costs time on one busy
// with other programs: the pool times its jobs, runs each one alone or
// shared, whichever has been faster lately, and tries the other way now and
// then. The results are the same either way.
//
// Workers are started on first use and live until the process ends. Between
// jobs they spin for a short while (the passes of one fit follow each other
// within microseconds) and then sleep on a condition variable. The workers
// serve one job at a time: RUN may be called from several threads at once,
// and a call that finds the workers busy with another thread's job does its
// parts on its own thread.
#pragma once

#include <cstdint>

namespace nlfit {

// Work of one part; CTX is the caller's data.
using TPARTPROC = void (*)(void* CTX, int32_t PART);

// Threads that may work on a job, the calling thread included: the
// processors the process may run on when the pool started (its affinity
// mask; the hardware's threads where there is none), at most 8 (1 on a
// single core).
int32_t MAXTHREADS();

// Runs PARTPROC(CTX, P) for P = 0..NPARTS-1 on at most THREADS threads (the
// caller and THREADS-1 workers; THREADS <= 1 or a single part: all on the
// calling thread, in order).
void RUN(int32_t NPARTS, int32_t THREADS, TPARTPROC PARTPROC, void* CTX);

// Parts done by a worker rather than the calling thread since the process
// started (tests use it to see that a job was really shared).
int64_t WORKERPARTS();

}  // namespace nlfit
