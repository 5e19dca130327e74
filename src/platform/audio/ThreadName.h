#pragma once

#if defined(__linux__)
#include <pthread.h>
#endif

// Names the calling thread where the system keeps names (at most 15 characters).
inline void NameThisThread(const char* name) {
#if defined(__linux__)
    pthread_setname_np(pthread_self(), name);
#else
    (void)name;
#endif
}
