// The failure-handler chain: the one way failures travel through the program.
//
// A failure is a signed 16-bit code (negative in the toolbox's style, 0 for a cancellation)
// with a message reference (high 16 bits a string list, low 16 bits an index; 0 for none).
// It travels as a C++ exception of type Failure. Every place that handles failures is a
// guarded region holding a FailureRecord on the chain; handlers run innermost first, each
// releasing what it holds, until one resumes. RAII objects between the raise and the handler
// release on the way. A failure that meets no handler shows "No handler" and ends the program.
#pragma once

#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>

// Failure codes of the toolbox.
constexpr int16_t kMemFullErr = -108;
constexpr int16_t kCancelled = 0;
constexpr int16_t kMissingErr = 2;
constexpr int16_t kFileNotFoundErr = -35;
constexpr int16_t kBadAccessErr = -36;
constexpr int16_t kPositionErr = -40;
constexpr int16_t kTooManyFilesErr = -42;
constexpr int16_t kDiskFullErr = -34;
constexpr int16_t kNoSuchFileErr = -43;
constexpr int16_t kNullHandleErr = -46;
constexpr int16_t kBadRefErr = -51;
constexpr int16_t kAccessDeniedErr = -61;
// File names and kinds of file the program refuses: a name the file system cannot take, a
// folder, anything else that is not a plain file (a pipe, a device), and a name holding a
// character that Windows-1252 cannot hold.
constexpr int16_t kBadNameErr = -37;
constexpr int16_t kFolderErr = -1302;
constexpr int16_t kNotPlainFileErr = -1303;
constexpr int16_t kNameCharsetErr = -1304;

// Message reference of string list `list` (0 to 65535, or a negative marker such as -3),
// entry `index`.
constexpr int32_t MakeMessage(int32_t list, int32_t index) {
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(list)) << 16) |
                              static_cast<uint16_t>(index));
}

struct Failure : std::exception {
  Failure(int16_t c, int32_t m) : code(c), message(m) {}
  int16_t code;
  int32_t message;
  const char* what() const noexcept override;
};

// A record's routine and context describe the handler to ForEachFailureHandler. The handling
// itself is done by the region that holds the record (Guard, OnFailure below): the record
// leaves the chain before its handler runs, so a handler never sees itself on the chain.
using FailureRoutine = void (*)(int16_t code, int32_t message, void* context);

struct FailureRecord {
  FailureRoutine routine = nullptr;
  void* context = nullptr;
  FailureRecord* next = nullptr;
};

// Chain primitives: records are pushed and popped strictly last in, first out.
void PushFailureHandler(FailureRecord* record, FailureRoutine routine, void* context);
void PopFailureHandler(FailureRecord* record);
FailureRecord* FailureChainHead();
void ForEachFailureHandler(void (*visit)(FailureRecord* record));

[[noreturn]] void RaiseFailure(int16_t code, int32_t message);
[[noreturn]] void RaiseFailureWithMessage(int16_t code, int32_t message, int32_t second);
void FailIfNull(const void* p);
void FailIfZero(int32_t value);
void FailOnError(int16_t code);
inline void FailOnResourceError() {}

// What ends the program after the "No handler" box. The framework installs its orderly
// shut-down; the default leaves through std::exit(EXIT_FAILURE). Must not return.
using NoHandlerExit = void (*)(int16_t code);
void SetNoHandlerExit(NoHandlerExit exit);

// What a handler decides about the failure that reached it.
enum class Handled { PassOn, Resume };

namespace failure_detail {
// Shows the "No handler" box and ends the program.
[[noreturn]] void NoHandler(const Failure& f);
// Passes a failure on from a region that has already left the chain.
[[noreturn]] void PassOn(const Failure& f);

// Holds a record on the chain for the life of a region. A handler unlinks it first.
class ChainLink {
 public:
  ChainLink() { PushFailureHandler(&rec_, nullptr, nullptr); }
  ~ChainLink() { Unlink(); }
  void Unlink() {
    if (linked_) {
      PopFailureHandler(&rec_);
      linked_ = false;
    }
  }
  ChainLink(const ChainLink&) = delete;
  ChainLink& operator=(const ChainLink&) = delete;

 private:
  FailureRecord rec_;
  bool linked_ = true;
};
}  // namespace failure_detail

// A guarded region. `body` runs with a record on the chain. When a failure reaches the region
// (std::bad_alloc counts as memory full), the record leaves the chain and handler(failure)
// runs; it releases what the region holds and answers Handled::Resume to end the failure here
// or Handled::PassOn to send it on to the next outer handler. It may also raise a failure of
// its own, which travels on from the next outer record. Answers the failure that was resumed,
// or nothing when the body ended normally.
template <class Body, class Handler>
std::optional<Failure> Guard(Body&& body, Handler&& handler) {
  failure_detail::ChainLink link;
  std::optional<Failure> caught;
  try {
    std::forward<Body>(body)();
    return std::nullopt;
  } catch (const Failure& f) {
    caught = f;
  } catch (const std::bad_alloc&) {
    caught = Failure(kMemFullErr, 0);
  }
  link.Unlink();
  if (handler(*caught) == Handled::Resume) return caught;
  failure_detail::PassOn(*caught);
}

// A region that resumes every failure reaching it.
template <class Body>
std::optional<Failure> CatchFailure(Body&& body) {
  return Guard(std::forward<Body>(body), [](const Failure&) { return Handled::Resume; });
}

// A region that releases on failure and passes the failure on; answers what body answers.
template <class Body, class Release>
decltype(auto) OnFailure(Body&& body, Release&& release) {
  failure_detail::ChainLink link;
  std::optional<Failure> caught;
  try {
    return std::forward<Body>(body)();
  } catch (const Failure& f) {
    caught = f;
  } catch (const std::bad_alloc&) {
    caught = Failure(kMemFullErr, 0);
  }
  link.Unlink();
  release(*caught);
  failure_detail::PassOn(*caught);
}
