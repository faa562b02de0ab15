// Clang's thread-safety annotations, for code whose threads share state
// under locks: a field says which lock guards it (GUARDED_BY), a function
// which locks it needs held (REQUIRES), takes (ACQUIRE) or lets go of
// (RELEASE). Clang checks them with -Wthread-safety (scripts/test.sh builds
// the listing library so, with the warnings as errors); for every other
// compiler the macros are empty.
#pragma once

#if defined(__clang__)
#define VOLMAR_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define VOLMAR_THREAD_ANNOTATION(x)
#endif

// A type whose objects are locks (or stand for one, see the read-ahead's
// ListerLock).
#define CAPABILITY(name) VOLMAR_THREAD_ANNOTATION(capability(name))
// A type whose objects hold a lock from their construction to their end.
#define SCOPED_CAPABILITY VOLMAR_THREAD_ANNOTATION(scoped_lockable)
// A field read and written only with `lock` held.
#define GUARDED_BY(lock) VOLMAR_THREAD_ANNOTATION(guarded_by(lock))
// A pointer whose target is read and written only with `lock` held.
#define PT_GUARDED_BY(lock) VOLMAR_THREAD_ANNOTATION(pt_guarded_by(lock))
// A function called only with the locks held, which it returns held.
#define REQUIRES(...) VOLMAR_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// A function that takes the locks (none named: the object itself).
#define ACQUIRE(...) VOLMAR_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
// A function that lets go of the locks (none named: the object itself).
#define RELEASE(...) VOLMAR_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
// A function called only with the locks not held (it takes them itself).
#define EXCLUDES(...) VOLMAR_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// A function the analysis does not look into: its comment says why its
// accesses are safe.
#define NO_THREAD_SAFETY_ANALYSIS VOLMAR_THREAD_ANNOTATION(no_thread_safety_analysis)
