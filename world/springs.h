// Springs and dampers: valued constraints whose force (or torque) is a formula the object
// writes itself from k (or b), the exponent e and, for springs, the rest length, naming its
// own displacement or rate in the engine's formula language.
#pragma once

#include "world/constraint_kinds.h"
#include "world/world_commands.h"

constexpr int16_t kLinearSpringRecord = 5207;
constexpr int16_t kRotarySpringRecord = 5219;
constexpr int16_t kLinearDamperRecord = 5220;
constexpr int16_t kRotaryDamperRecord = 5221;

class TXCnstr : public TValuedCnstr {
 public:
  SK_CLASS(557, TValuedCnstr)
  void Initialize() override;
  void ReadOwnFields(TTagReader* reader) override;
  void WriteOwnFields(TTagWriter* writer) override;
  int16_t GetPopupProperty(FourCharCode code, int16_t* item, int16_t* enabled) override;
  void SetPopupProperty(FourCharCode code, int16_t item) override;
  virtual void SetExponent(int16_t e) { fExponent = e; }

  int16_t fExponent = 0;
};

class TSpringCnstr : public TXCnstr {
 public:
  SK_CLASS(558, TXCnstr)
  ~TSpringCnstr() override;
  void Initialize() override;
  void BuildElements() override;
  void ReadOwnFields(TTagReader* reader) override;
  void WriteOwnFields(TTagWriter* writer) override;
  void EachValue(ValueRoutine routine, void* data) override;
  TEquation* GetValueProperty(FourCharCode code, Extended* lower, Extended* upper, UnitCode* unit,
                              int16_t* enabled) override;
  void SetValueProperty(FourCharCode code, TEquation* value) override;
  void SetExponent(int16_t e) override;
  bool ApplyInput(int16_t item, const PString& name1, const PString& name2, Extended* old1,
                  Extended* old2, int32_t reserved, Extended* low1, Extended* high1, Extended* low2,
                  Extended* high2) override;

  TEquation* fRestLength = nullptr;
};

class TLSpring : public TSpringCnstr {
 public:
  SK_CLASS(559, TSpringCnstr)
  int16_t GetTagUIConstraint() override { return kLinearSpringRecord; }
  PString GetInMenuName() override { return PString("InSpringMenu"); }
  int16_t GetDialogCommand() override { return cSpringDialog; }
  // The spring's dialog command is enabled while the spring is selected.
  void SetupMenus() override;
  UnitCode ValueUnit() override;
  void AdjustToPoints() override;
  virtual int16_t GetCoilCount(int16_t) { return 4; }
  // A zig-zag of GetCoilCount peaks between 1/(n+2) and 1 - 1/(n+2) of each segment.
  void DrawConstraintPart(int16_t index, SKPoint start, SKPoint end, const SegmentRecord& segment,
                          uint8_t flags) override;
  bool HitSegmentShape(Extended u, Extended v) override;
};

class TRSpring : public TSpringCnstr {
 public:
  SK_CLASS(560, TSpringCnstr)
  void Initialize() override;
  int16_t GetTagUIConstraint() override { return kRotarySpringRecord; }
  PString GetInMenuName() override { return PString("InRSpringMenu"); }
  bool ApplyInput(int16_t item, const PString& name1, const PString& name2, Extended* old1,
                  Extended* old2, int32_t reserved, Extended* low1, Extended* high1, Extended* low2,
                  Extended* high2) override;

  UnitCode ValueUnit() override;
  const char* GetRotationalIcon() override { return fLocked ? "RLockSpringCnstrIcon" : "RSpringCnstrIcon"; }
};

class TDamperCnstr : public TXCnstr {
 public:
  SK_CLASS(561, TXCnstr)
  void BuildElements() override;
  PString GetInMenuName() override { return PString("InDamperMenu"); }
  bool ApplyInput(int16_t item, const PString& name1, const PString& name2, Extended* old1,
                  Extended* old2, int32_t reserved, Extended* low1, Extended* high1, Extended* low2,
                  Extended* high2) override;
};

class TLDamper : public TDamperCnstr {
 public:
  SK_CLASS(562, TDamperCnstr)
  int16_t GetTagUIConstraint() override { return kLinearDamperRecord; }
  int16_t GetDialogCommand() override { return cDamperDialog; }
  void SetupMenus() override;
  UnitCode ValueUnit() override;
  // A dashpot: a cylinder open towards the end with the piston's plate inside it.
  void DrawConstraintPart(int16_t index, SKPoint start, SKPoint end, const SegmentRecord& segment,
                          uint8_t flags) override;
  bool HitSegmentShape(Extended u, Extended v) override {
    return std::fabs(v) <= 1.1L && u >= 0.43L && u <= 0.63L;
  }
};

class TRDamper : public TDamperCnstr {
 public:
  SK_CLASS(563, TDamperCnstr)
  void Initialize() override;
  int16_t GetTagUIConstraint() override { return kRotaryDamperRecord; }
  UnitCode ValueUnit() override;
  const char* GetRotationalIcon() override { return fLocked ? "RLockDamperCnstrIcon" : "RDamperCnstrIcon"; }
};

// The force laws as formula texts, built on the element through the value-object operations:
// k (or b) and the rest length enter as their formula text or their constant at full
// precision.
void BuildSpringLaw(TEquation* element, const TEquation& k, const TEquation& rest, int16_t id,
                    int16_t exponent, bool rotary);
void BuildDamperLaw(TEquation* element, const TEquation& b, int16_t id, int16_t exponent,
                    bool rotary);

// Registers "TLSpring", "TRSpring", "TLDamper", "TRDamper".
void RegisterSpringClasses();
