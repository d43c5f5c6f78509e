// The plug-in library's own operator new and delete: every standard container and new-expression
// of the module allocates through the allocator hook, so tracking, the fail size and the guards
// see them. Linked into the plug-in library only, where the export list keeps them local: the
// program that loads the plug-in keeps its own. Blocks from outside the module (texts the
// platform returns, standard library buffers) are recognised and given back to the process's
// operator delete.
#include <cstddef>
#include <new>

#include "diagnostics/allocator.h"

namespace {

// Tells the allocator hook, before any other static object of the library is built, that it
// serves the plug-in library rather than a program linked with its code.
struct ServePluginLibrary {
  ServePluginLibrary() { kv::ServeThePluginLibrary(); }
} g_servePluginLibrary __attribute__((init_priority(101)));

void* Take(std::size_t size, kv::AllocKind kind, const void* caller) {
  if (void* p = kv::ModuleNew(size, kind, caller)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
  return Take(size, kv::AllocKind::Object, __builtin_return_address(0));
}
void* operator new[](std::size_t size) {
  return Take(size, kv::AllocKind::Record, __builtin_return_address(0));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return kv::ModuleNew(size, kv::AllocKind::Object, __builtin_return_address(0));
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return kv::ModuleNew(size, kv::AllocKind::Record, __builtin_return_address(0));
}
void operator delete(void* p) noexcept {
  kv::ModuleDelete(p);
}
void operator delete[](void* p) noexcept {
  kv::ModuleDelete(p);
}
void operator delete(void* p, std::size_t) noexcept {
  kv::ModuleDelete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  kv::ModuleDelete(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  kv::ModuleDelete(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  kv::ModuleDelete(p);
}
