// One object per thread, destroyed when its thread ends: what a function's
// `static thread_local T` says, made safe on mingw-w64.
//
// There (GCC's emulated TLS over winpthreads) a thread's thread_local
// objects are freed by emutls's own key destructor first, and only then do
// their C++ destructors run, from the exit callback, on freed memory: a
// cache of cairo surfaces then hands cairo garbage pointers. A heap object
// owned by a pthread key is destroyed by that key's destructor, with the
// thread's other keys, on memory that is still its own.
#pragma once

#ifdef _WIN32
#include <pthread.h>
#endif

namespace ui {

template<class T>
T& per_thread()
{
#ifdef _WIN32
    static const pthread_key_t key = [] {
        pthread_key_t k;
        pthread_key_create(&k, [](void* p) { delete static_cast<T*>(p); });
        return k;
    }();
    T* value = static_cast<T*>(pthread_getspecific(key));
    if (!value) {
        value = new T();
        pthread_setspecific(key, value);
    }
    return *value;
#else
    static thread_local T value;
    return value;
#endif
}

}
