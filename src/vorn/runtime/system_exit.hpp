#pragma once
// An orderly end of the process, asked for deep inside a call chain. It deliberately does
// not derive from std::exception: the callers' ordinary `catch (const std::exception&)`
// handlers let it pass while their RAII clean-up runs, and the launcher's main() turns it
// into the exit status by returning it, so exit handlers run and buffered output is
// flushed. Nothing is cut short the way std::exit() or _exit() would.
namespace vorn::runtime {

class SystemExit {
  public:
    explicit SystemExit(int status) noexcept : status_(status) {}
    int status() const noexcept { return status_; }

  private:
    int status_;
};

}  // namespace vorn::runtime
