// Groups of body pairs: the set of pairs a force field or a collision rule acts on, given as
// a mode, an optional reference object, a sorted list of listed objects or pairs and a sense
// (whether the listed or the unlisted ones belong). Written as pair-set record 1800, from
// which the engine forms the pairs; the kinds of force-field group add a document record
// naming the kind, and the collision group its engine record 1802.
#pragma once

#include "world/handlerlink.h"

constexpr int16_t kPairSetRecord = 1800;
constexpr int16_t kCollisionPairSetRecord = 1802;
constexpr int16_t kAirGroupRecord = 5100;
constexpr int16_t kGravGroupRecord = 5101;
constexpr int16_t kElectGroupRecord = 5102;
constexpr int16_t kCustomGroupRecord = 5103;

constexpr int16_t cCollisionInclude = 1107;
constexpr int16_t cCollisionExclude = 1108;

// One element: a pair of objects, or a single listed object (second null).
struct ObjectPair {
  TLink* first = nullptr;
  TLink* second = nullptr;
};

// The canonical pair: (x, null) for a single object; otherwise the object with the smaller
// id first (the address breaks a tie), so (x, y) and (y, x) are one pair.
ObjectPair MakePair(TLink* x, TLink* y);
// By the first ids, then (when both seconds are set) the second ids; a single object equals
// every pair that starts with it.
int ComparePairs(const ObjectPair& p, const ObjectPair& q);

class TPairList : public TDynamicArray {
 public:
  SK_CLASS(354, TDynamicArray)

  virtual void Initialize(int16_t unused);
  virtual int16_t Contains(TLink* x, TLink* y);
  virtual void Add(TLink* x, TLink* y);
  virtual void Remove(TLink* x, TLink* y);
  virtual void RemoveObject(TLink* x);
  virtual void Clear();
  virtual void InsertPair(const ObjectPair& pair);
  virtual void RemovePair(const ObjectPair& pair);
  // 1 and the index when found; else 0 and the insertion index (-1 outside 1 .. count + 1).
  virtual int16_t FindPair(const ObjectPair& pair, int32_t* index);

  ObjectPair At(int32_t index);
  // Puts every pair in canonical form and in order again (after an id changed).
  void Resort();
};

class TGroup : public THandlerLink {
 public:
  SK_CLASS(355, THandlerLink)
  ~TGroup() override;
  void Initialize() override;
  void LinkRemoved(TLink* object) override;
  void LinkIDChanged(TLink* object, int16_t oldId) override;
  int16_t ReadRecord(TTagReader* reader, int16_t tag) override;
  void ReadLinkedObject(TTagReader* reader, int16_t tag, int16_t recordType,
                        TStreamObject* found) override;
  void WriteRecord(int16_t tag, TTagWriter* writer) override;
  void WriteRecords(TTagWriter* writer) override;

  // Empties the list, then takes mode and sense.
  virtual void SetMode(int16_t mode, int16_t includeListed);
  virtual int16_t IncludesPair(TLink* x, TLink* y);
  virtual int16_t IncludesObject(TLink* x);
  virtual void IncludePair(TLink* x, TLink* y);
  virtual void ExcludePair(TLink* x, TLink* y);
  virtual void IncludeObject(TLink* x);
  virtual void ExcludeObject(TLink* x);
  virtual void SetPair(TLink* x, TLink* y, int16_t add);

  // 0 to 5: the mode, plus 3 when the unlisted ones belong.
  int16_t Code() const { return static_cast<int16_t>(fMode + 3 * (1 - fIncludeListed)); }
  void SetReference(TLink* reference);

  int16_t fMode = 1;
  TLink* fReference = nullptr;
  int16_t fIncludeListed = 0;
  TPairList* fPairs = nullptr;
  TLink* fPendingFirst = nullptr;  // reading a mode-2 list: the first of the pair being read
};

class TEnvGroup : public TGroup {
 public:
  SK_CLASS(362, TGroup)
  void Initialize() override;
  int16_t CanRead(int16_t tag) override;
  int16_t ReadRecord(TTagReader* reader, int16_t tag) override;
  void WriteRecord(int16_t tag, TTagWriter* writer) override;
  void WriteRecords(TTagWriter* writer) override;
  virtual void ReadGroupFields(TTagReader*) {}
  virtual void WriteGroupFields(TTagWriter*) {}

  int16_t fGroupTag = 0;
};

class TGravGroup : public TEnvGroup {
 public:
  SK_CLASS(363, TEnvGroup)
  void Initialize() override;
};
class TAirGroup : public TEnvGroup {
 public:
  SK_CLASS(364, TEnvGroup)
  void Initialize() override;
};
class TCustomGroup : public TEnvGroup {
 public:
  SK_CLASS(365, TEnvGroup)
  void Initialize() override;
};
class TElectGroup : public TEnvGroup {
 public:
  SK_CLASS(366, TEnvGroup)
  void Initialize() override;
};

class TCollisionGroup : public TEnvGroup {
 public:
  SK_CLASS(367, TEnvGroup)
  void Initialize() override;
  void LinkAdded(TLink* object) override;
  void LinkRemoved(TLink* object) override;
  void SetupMenus() override;
  TCommand* DoMenuCommand(int16_t command, int16_t* out) override;
  void ReadGroupFields(TTagReader* reader) override;
  void WriteGroupFields(TTagWriter* writer) override;

  // The bodies of the world in the order the world keeps them.
  std::vector<TLink*> WorldBodies();
  // 1107 and 1108 act: the group knows its world and at least two of its bodies are selected.
  bool CommandsEnabled();
  // The pair commands act on a list of pairs: a group in another mode first becomes the
  // list of the same pairs of the world's bodies.
  void EnsurePairMode();

  TLink* fWorld = nullptr;
};

TGroup* NewGroup();
template <class T>
T* NewGroupOf();

// Registers "TGroup" 'grup'.
void RegisterGroupClass();
