// What this machine can hold: the bound against which a request for storage
// is checked before anything is allocated, so that an absurd size is refused
// with a message instead of ending the process (killed by the kernel while
// zero-filling, or an allocation error raised by the interpreter).
#pragma once

#include <cstdint>

// Bytes of physical memory, lowered to the process's address-space and data
// limits when those are set; 0 when none of them can be found.
uint64_t mem_machine_bytes();

// Whether `count` elements of `size` bytes each fit in mem_machine_bytes()
// (in 2^63-1 bytes when that is unknown). Negative counts and sizes do not;
// the product is formed without overflow, so a true answer means that
// count*size fits in int64_t.
bool mem_can_hold(int64_t count, int64_t size);

// The most threads worth starting here: four per core the system reports
// (at least four). More only add start-up cost and per-thread storage.
int thread_limit();

// A requested thread count lowered to the units of work the threads split
// (angles, pixels, samples; at least one) and to thread_limit(). Callers
// warn when the answer is below the request, before allocating anything per
// thread.
int thread_cap(int64_t requested, int64_t work);
