// Preloaded into `kvrend print` by a test: counts the plug-in library's own calls to malloc and
// to the process's operator new (the module named by KVCOUNT_MODULE), independently of the
// allocator hook, and prints the counts to standard error when the process ends.
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

extern "C" void* __libc_malloc(size_t);
extern "C" void __libc_free(void*);

namespace {

std::atomic<long> g_malloc{0};
std::atomic<long> g_new{0};

bool FromModule(const void* caller) {
  const char* module = std::getenv("KVCOUNT_MODULE");
  Dl_info info{};
  return module && dladdr(caller, &info) && info.dli_fname && std::strstr(info.dli_fname, module);
}

struct Report {
  ~Report() {
    std::fprintf(stderr, "kvalloc_counter: malloc %ld, operator new %ld\n", g_malloc.load(),
                 g_new.load());
  }
} g_report;

void* New(size_t size, const void* caller) {
  if (FromModule(caller)) ++g_new;
  if (void* p = __libc_malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

extern "C" void* malloc(size_t size) {
  if (FromModule(__builtin_return_address(0))) ++g_malloc;
  return __libc_malloc(size);
}

void* operator new(size_t size) {
  return New(size, __builtin_return_address(0));
}
void* operator new[](size_t size) {
  return New(size, __builtin_return_address(0));
}
void operator delete(void* p) noexcept {
  __libc_free(p);
}
void operator delete[](void* p) noexcept {
  __libc_free(p);
}
void operator delete(void* p, size_t) noexcept {
  __libc_free(p);
}
void operator delete[](void* p, size_t) noexcept {
  __libc_free(p);
}
