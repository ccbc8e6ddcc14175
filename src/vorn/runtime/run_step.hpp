#pragma once
// The steps of a run, named so that an allocation failure can say where it struck. By the
// time the failure reaches the launcher, every step has been left and the memory its work
// held is free again; what survives is the name of the step that was under way, carried
// by the error itself. The names are literals, so that naming a step allocates nothing.
#include <array>
#include <cstddef>
#include <new>
#include <string>
#include <utility>

namespace vorn::runtime {

// An allocation failure inside one or more named steps.
class OutOfMemory : public std::bad_alloc {
  public:
    static constexpr std::size_t kDepth = 8;
    using Steps = std::array<const char*, kDepth>;

    OutOfMemory(const Steps& steps, std::size_t depth) noexcept : steps_(steps), depth_(depth) {}
    const char* what() const noexcept override { return "out of memory"; }
    // The steps under way, the outermost first, joined by " > ".
    std::string steps() const;

  private:
    Steps steps_;
    std::size_t depth_;
};

namespace detail {

// Keeps the name on the thread's list of steps under way for its lifetime.
class StepScope {
  public:
    explicit StepScope(const char* name) noexcept;
    ~StepScope();
    StepScope(const StepScope&) = delete;
    StepScope& operator=(const StepScope&) = delete;
};

[[noreturn]] void raise_out_of_memory();

}  // namespace detail

// Runs work as the step `name` (a literal) and gives back what it gives. An allocation
// failure inside it leaves as OutOfMemory naming this step and those around it, unless a
// step inside it named the failure first; every other error passes unchanged.
template <class Work>
decltype(auto) in_step(const char* name, Work&& work) {
    detail::StepScope scope(name);
    try {
        return std::forward<Work>(work)();
    } catch (const OutOfMemory&) {
        throw;
    } catch (const std::bad_alloc&) {
        detail::raise_out_of_memory();
    }
}

}  // namespace vorn::runtime
