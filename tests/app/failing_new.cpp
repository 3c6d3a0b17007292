// Preloaded into a program (LD_PRELOAD): every operator new from the Nth call on fails
// (N from QUELLOR_FAIL_NEW_AT; unset or 0, never), as when memory runs out at a chosen
// moment and stays out. With QUELLOR_COUNT_NEW set, the number of calls is told on
// standard error at exit, so that a test knows how far a whole run goes.
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

long calls = 0;
long failFrom = -1;  // -1: not read yet

bool fails() {
    if (failFrom < 0) {
        const char* value = std::getenv("QUELLOR_FAIL_NEW_AT");
        failFrom = value != nullptr ? std::atol(value) : 0;
    }
    ++calls;
    return failFrom > 0 && calls >= failFrom;
}

void* allocate(std::size_t size) {
    if (fails()) throw std::bad_alloc();
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

struct Report {
    ~Report() {
        if (std::getenv("QUELLOR_COUNT_NEW") != nullptr) std::fprintf(stderr, "operator new calls: %ld\n", calls);
    }
} report;

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
