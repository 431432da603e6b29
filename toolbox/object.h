// The root class of every object of the program, class ids, and the class registry that
// makes objects by their four-character class signature.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "toolbox/failure.h"
#include "toolbox/pstring.h"
#include "toolbox/types.h"

constexpr int16_t kRootClassId = 257;
// The ids of two classes of the layers above that the toolbox asks objects about: the
// document window (its frame is added when a port's window is sized) and the plain dialog
// window (which takes an item routine).
constexpr int16_t kDocumentWindowClassId = 605;
constexpr int16_t kPlainDialogWindowClassId = 514;

namespace class_chain {
constexpr bool Has(std::span<const int16_t> chain, int16_t id) {
  for (int16_t c : chain)
    if (c == id) return true;
  return false;
}
constexpr int16_t At(std::span<const int16_t> chain, int level) {
  return level >= 0 && static_cast<size_t>(level) < chain.size() ? chain[static_cast<size_t>(level)] : 0;
}
// A class's chain: its own id, then its parent's chain.
template <size_t N>
constexpr std::array<int16_t, N + 1> Derive(int16_t id, const std::array<int16_t, N>& parent) {
  std::array<int16_t, N + 1> chain{};
  chain[0] = id;
  for (size_t k = 0; k < N; ++k) chain[k + 1] = parent[k];
  return chain;
}
// Every chain SK_CLASS declared in the code linked, enrolled as the program starts, so that
// a check can hold them against the class tree of the resources (ClassChainsOffTheTree).
std::vector<std::span<const int16_t>>& Enrolled();
struct Enrolment {
  explicit Enrolment(std::span<const int16_t> chain) { Enrolled().push_back(chain); }
};
}  // namespace class_chain

// Declares the ids of a class in the class tree without making it an object class: a node of
// the tree that no class of the program stands for alone.
#define SK_CLASS_IDS(ID, PARENT)                                                         \
  static constexpr auto kClassChain = class_chain::Derive(ID, PARENT::kClassChain);      \
  static constexpr int16_t kClassId = ID;                                                \
  static_assert(!class_chain::Has(PARENT::kClassChain, ID), "a class id met twice in one chain");

// Declares a class's id and takes its ancestors from PARENT (usually the base class): own id
// first, the root's last. The number here is the one place the class's id stands.
#define SK_CLASS(ID, PARENT)                                                                    \
  SK_CLASS_IDS(ID, PARENT)                                                                      \
  bool IsMember(int16_t member) const override { return class_chain::Has(kClassChain, member); } \
  int16_t ClassIdAt(int level) const override { return class_chain::At(kClassChain, level); }    \
  static inline const class_chain::Enrolment kClassChainEnrolment{kClassChain};

// Objects are made in two steps: the constructor sets the field defaults (also what
// InitFields resets), then an initialiser sets the object up and may fail. An initialiser never
// frees its own object: the code that made the object frees it when the initialiser fails
// (InitializeOrFree), and the destructor releases whatever the initialiser took by then.
// Objects live in fixed blocks of the memory layer and are freed through Free.
class NonAbstractObject {
 public:
  // Fixed blocks of the memory layer, so that a simulated allocation failure reaches objects
  // too. The plain form throws std::bad_alloc (memory full on the failure chain).
  static void* operator new(std::size_t size);
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
  static void operator delete(void* block) noexcept;
  static void operator delete(void* block, const std::nothrow_t&) noexcept;

  NonAbstractObject() = default;
  NonAbstractObject(const NonAbstractObject&) = delete;
  NonAbstractObject& operator=(const NonAbstractObject&) = delete;
  virtual ~NonAbstractObject() = default;

  static constexpr std::array<int16_t, 1> kClassChain{kRootClassId};
  static constexpr int16_t kClassId = kRootClassId;

  virtual void InitFields() {}
  virtual bool IsMember(int16_t id) const { return id == kRootClassId; }
  // The id of the ancestor `level` steps up: 0 the class itself, 0 beyond the root.
  virtual int16_t ClassIdAt(int level) const { return level == 0 ? kRootClassId : 0; }
  int16_t ClassId() const { return ClassIdAt(0); }
  // Destroys the object and frees its memory.
  virtual void Free() { delete this; }
  // The parameterless initialiser of objects made by the class registry; may fail.
  virtual void Initialize() {}
  virtual void Initialize2() {}
};

// Free for a pointer that may be null; answers null so callers clear their variable.
template <class T>
T* FreeObject(T* object) {
  if (object != nullptr) object->Free();
  return nullptr;
}

// Runs the initialiser on a newly made object (null raises memory full); when it fails the
// object is freed and the failure passes on.
template <class T, class Init>
T* InitializeOrFree(T* object, Init&& init) {
  FailIfNull(object);
  OnFailure([&] { init(*object); }, [&](const Failure&) { object->Free(); });
  return object;
}

using ClassFactory = NonAbstractObject* (*)();

struct SKClassEntry {
  char* name;  // NUL-terminated copy, owned by the registry
  FourCharCode signature;
  ClassFactory factory;
  uint32_t objectSize;
  int16_t classId;
  SKClassEntry* greater;  // registration tree only
  SKClassEntry* smaller;
};

// Registration, during start-up. A null factory or a signature already registered changes
// nothing (the first registration wins). The registry has no size limit.
void skRegisterClass(const PString& name, FourCharCode signature, int16_t classId,
                     ClassFactory factory, uint32_t objectSize);
// Builds the class table (descending unsigned signatures) and the signature lists.
void skFinishClassRegistry();
void skFreeClassRegistry();

// Lookups, after skFinishClassRegistry. An unknown signature is no failure.
NonAbstractObject* skNewObjectBySignature(FourCharCode signature);
int16_t skClassIdOfSignature(FourCharCode signature);
uint32_t skClassSizeOfSignature(FourCharCode signature);
FourCharCode skSignatureOfClassName(const PString& name);
// A new object of the class, initialised (Initialize); null for an unknown signature.
// Raises -108 when the object cannot be made; when its initialiser fails the object is freed.
NonAbstractObject* skCreateObjectBySignature(FourCharCode signature);

// The translation from a signature met in a stream to the signature of the class to create:
// two parallel lists in table order (as built, each signature translates to itself).
const std::vector<FourCharCode>& skStreamSignatures();
const std::vector<FourCharCode>& skCreateSignatures();
// The class table's search depth: the largest d with 2^d not above the count (-1 when empty).
int skClassTableDepth();

inline bool skMember(const NonAbstractObject* object, int16_t classId) {
  return object != nullptr && object->IsMember(classId);
}

// Class relations by the 'HIER' resource 10 of the resource library. Without that resource
// a class descends only from itself and has no parent.
bool ClassDescendsFrom(int16_t a, int16_t b);
int16_t ParentClassId(int16_t classId);
int16_t CommonAncestorClass(int16_t a, int16_t b);
int16_t MoreSpecificClass(int16_t a, int16_t b);
// The ids of the classes whose chain, as SK_CLASS declared it in the code linked, is not the
// one the class tree of the 'HIER' resource gives for the id (every one without the resource),
// in ascending order.
std::vector<int16_t> ClassChainsOffTheTree();
