// The locks of a read-ahead (listing/read_ahead/read_ahead_core.h): the
// lister's mutex, which spins before it sleeps, a lock that holds it for a
// scope, a condition that waits on it, and the spinning lock of the hand-over
// of one directory's listing. Each says to clang's thread-safety analysis what
// it takes and lets go of (base/thread_annotations.h).
#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include "base/thread_annotations.h"

namespace volmar::readahead {

using Clock = std::chrono::steady_clock;

// Wake-ups asked for while the lock is held, made by the thread once it has
// let go of the lock: a wake-up may be a system call, which would lengthen
// the hold every other thread waits for, and the woken thread would only
// wait for the lock again.
struct DeferredWake {
    pthread_cond_t* Condition = nullptr;
    bool All = false;
};
inline thread_local std::vector<DeferredWake> t_deferredWakes;

inline void MakeDeferredWakes()
{
    for (const DeferredWake& wake : t_deferredWakes) {
        if (wake.All)
            pthread_cond_broadcast(wake.Condition);
        else
            pthread_cond_signal(wake.Condition);
    }
    t_deferredWakes.clear();
}

// The lock of a read-ahead, Core::Mutex, as the analysis names it where the
// code has no Core at hand: a node knows no lister, yet most of its fields are
// guarded by its lister's Core::Mutex. Every lock of a Core::Mutex is a lock
// of ListerLock too, so a field of a node asks for ListerLock and a field of
// the Core for its Mutex. The analysis so checks that a node is touched with
// a lister's lock held; that it is the node's own lister follows from a
// thread holding one such lock at a time, which the analysis checks too (a
// second lock of ListerLock while one is held is refused).
class CAPABILITY("mutex") ListerLockRole {};
inline ListerLockRole ListerLock;

// A mutex that spins a little before it sleeps: the lock of a read-ahead is
// taken for short moments by many threads, and a sleep and a wake-up cost
// more than the wait.
class CAPABILITY("mutex") SpinningMutex {
public:
    SpinningMutex()
    {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ADAPTIVE_NP);
        pthread_mutex_init(&m_mutex, &attributes);
        pthread_mutexattr_destroy(&attributes);
    }
    ~SpinningMutex() { pthread_mutex_destroy(&m_mutex); }
    SpinningMutex(const SpinningMutex&) = delete;
    SpinningMutex& operator=(const SpinningMutex&) = delete;
    void lock() ACQUIRE(this, ListerLock) NO_THREAD_SAFETY_ANALYSIS { pthread_mutex_lock(&m_mutex); }
    void unlock() RELEASE(this, ListerLock) NO_THREAD_SAFETY_ANALYSIS
    {
        pthread_mutex_unlock(&m_mutex);
        if (!t_deferredWakes.empty())
            MakeDeferredWakes();
    }
    pthread_mutex_t* native() { return &m_mutex; }

private:
    pthread_mutex_t m_mutex;
};

// Holds a SpinningMutex from its making to its end, but for the stretches
// between unlock() and lock(). A function that is given the lock held lets
// go of it and takes it back through the mutex itself, since the analysis
// knows no Lock it did not make.
class SCOPED_CAPABILITY Lock {
public:
    explicit Lock(SpinningMutex& mutex) ACQUIRE(mutex, ListerLock) : m_mutex(mutex) { m_mutex.lock(); }
    ~Lock() RELEASE() NO_THREAD_SAFETY_ANALYSIS // held or not, as the analysis follows it
    {
        if (m_held)
            m_mutex.unlock();
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    void lock() ACQUIRE()
    {
        m_mutex.lock();
        m_held = true;
    }
    void unlock() RELEASE()
    {
        m_held = false;
        m_mutex.unlock();
    }

private:
    SpinningMutex& m_mutex;
    bool m_held = true;
};

// A condition variable that waits on a SpinningMutex itself. The standard
// one for any lock keeps a mutex of its own, which every wait and every
// wake-up takes once more: with many workers that doubled the futex calls
// and made the inner mutex a second point of contention.
class Condition {
public:
    Condition()
    {
        pthread_condattr_t attributes;
        pthread_condattr_init(&attributes);
        pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
        pthread_cond_init(&m_condition, &attributes);
        pthread_condattr_destroy(&attributes);
    }
    ~Condition() { pthread_cond_destroy(&m_condition); }
    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;

    void notify_one() { pthread_cond_signal(&m_condition); }
    void notify_all() { pthread_cond_broadcast(&m_condition); }
    // The same, made once this thread lets go of the lock (or waits).
    void notify_one_after_unlock() { t_deferredWakes.push_back({&m_condition, false}); }
    void notify_all_after_unlock() { t_deferredWakes.push_back({&m_condition, true}); }
    // `mutex` is held, and again on return; a wake-up may come without a
    // notify. The wake-ups this thread deferred are made first: the waiter
    // it woke may be the one it waits for.
    void wait(SpinningMutex& mutex) REQUIRES(mutex)
    {
        MakeDeferredWakes();
        pthread_cond_wait(&m_condition, mutex.native());
    }
    void wait_for(SpinningMutex& mutex, std::chrono::nanoseconds duration) REQUIRES(mutex)
    {
        MakeDeferredWakes();
        timespec until {};
        ::clock_gettime(CLOCK_MONOTONIC, &until);
        const auto total = std::chrono::nanoseconds(until.tv_nsec) + duration;
        until.tv_sec += static_cast<time_t>(std::chrono::duration_cast<std::chrono::seconds>(total).count());
        until.tv_nsec = static_cast<long>((total % std::chrono::seconds(1)).count());
        pthread_cond_timedwait(&m_condition, mutex.native(), &until);
    }

private:
    pthread_cond_t m_condition;
};

// A lock for the hand-over of one directory's listing between the worker
// that commits it and the reader that takes it: held for a few instructions
// by at most those two, so it spins.
class CAPABILITY("mutex") HandoverLock {
public:
    void lock() ACQUIRE()
    {
        while (m_held.exchange(true, std::memory_order_acquire))
            while (m_held.load(std::memory_order_relaxed))
                Pause();
    }
    void unlock() RELEASE() { m_held.store(false, std::memory_order_release); }

private:
    static void Pause()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#else
        std::this_thread::yield();
#endif
    }
    std::atomic<bool> m_held{false};
};

// Holds a HandoverLock from its making to its end.
class SCOPED_CAPABILITY HandoverGuard {
public:
    explicit HandoverGuard(HandoverLock& lock) ACQUIRE(lock) : m_lock(lock) { m_lock.lock(); }
    ~HandoverGuard() RELEASE() { m_lock.unlock(); }
    HandoverGuard(const HandoverGuard&) = delete;
    HandoverGuard& operator=(const HandoverGuard&) = delete;

private:
    HandoverLock& m_lock;
};

}  // namespace volmar::readahead
