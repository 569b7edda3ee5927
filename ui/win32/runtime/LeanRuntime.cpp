// The shipped program is built without C++ exceptions and run-time type
// information (ui/program.cmake). Nothing in it throws or catches, and an
// exception that escaped would end the program anyway. What the statically
// linked C++ run-time would bring for them (the exception classes with both
// string ABIs, the unwinder, the terminate handler with its demangler: about
// a third of the program) is replaced here by the few entry points the
// program's own code refers to. Each ends the program the way an escaping
// exception did: std::abort().
//
// This file is linked into the executable only, never into a library, so the
// test programs keep the full run-time.
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>

// std::string's members, instantiated here without exceptions. The run-time
// library holds its own copies, compiled with exceptions; as every member
// the program uses is defined here, the linker does not take those.
template class std::basic_string<char>;

namespace {

[[noreturn]] void EndProgram() { std::abort(); }

// A request for no bytes still gets a block of its own.
void* Allocate(std::size_t size) { return std::malloc(size != 0 ? size : 1); }

}  // namespace

// The error paths of the standard containers and of std::string (a length
// beyond max_size(), an index out of range) end here.
namespace std {
void __throw_bad_exception() { EndProgram(); }
void __throw_bad_alloc() { EndProgram(); }
void __throw_bad_array_new_length() { EndProgram(); }
void __throw_bad_cast() { EndProgram(); }
void __throw_bad_typeid() { EndProgram(); }
void __throw_logic_error(const char*) { EndProgram(); }
void __throw_domain_error(const char*) { EndProgram(); }
void __throw_invalid_argument(const char*) { EndProgram(); }
void __throw_length_error(const char*) { EndProgram(); }
void __throw_out_of_range(const char*) { EndProgram(); }
void __throw_out_of_range_fmt(const char*, ...) { EndProgram(); }
void __throw_runtime_error(const char*) { EndProgram(); }
void __throw_range_error(const char*) { EndProgram(); }
void __throw_overflow_error(const char*) { EndProgram(); }
void __throw_underflow_error(const char*) { EndProgram(); }
}  // namespace std

// A call through a vtable slot of an abstract class: a programming error.
extern "C" void __cxa_pure_virtual() { EndProgram(); }

// The global allocation functions over the C library's heap. Running out of
// memory ends the program, as std::bad_alloc escaping did; the nothrow forms
// answer nullptr, which the program checks where it asks for them.
void* operator new(std::size_t size) {
  void* memory = Allocate(size);
  if (memory == nullptr) EndProgram();
  return memory;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
