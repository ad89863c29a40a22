#pragma once

// Counts heap allocations and mutex locks made on the calling thread while a
// Watch is alive. The program that links AudioThreadWatch.cpp replaces the
// global allocation functions (and, with glibc outside the sanitizer builds,
// malloc, calloc and realloc) and interposes pthread_mutex_lock, and so sees
// what plug-ins loaded into it do as well.
namespace audiothread
{
struct Watch
{
    Watch();
    ~Watch();

    int allocations() const;
    int locks() const;
};
} // namespace audiothread
