// Force fields: constraints that are never drawn or selected and that each stand for one
// environment force (gravity along a line or between bodies, air resistance linear or
// quadratic in the speed, electric attraction of charges, a custom force given by formulas).
// Each turns its settings into a force law in the engine's formula language and hands it in
// its generated element, acting on the pairs of its group.
#pragma once

#include "world/constraint.h"
#include "world/group.h"
#include "world/vectorhandler.h"

template <class Owner>
class TPropertyTable;

constexpr int16_t kAirFieldRecord = 5150;
constexpr int16_t kGravityFieldRecord = 5151;
constexpr int16_t kElectricFieldRecord = 5152;
constexpr int16_t kCustomFieldRecord = 5153;

// The force laws, with constants written at full precision.
PString GravityLineLaw(Extended g);
PString GravityPlanetLaw(Extended G);
PString ElectricLaw(Extended k);
// Air resistance against the velocity: component 0 (x) or 1 (y) of the force.
PString AirLinearLaw(Extended c, int16_t component);
PString AirQuadraticLaw(Extended c, int16_t component);

class TEnvCnstr : public TUICnstr, public VectorFieldSource {
 public:
  SK_CLASS(357, TUICnstr)
  void Initialize() override;
  int16_t CanRead(int16_t tag) override;
  TCommand* DoMenuCommand(int16_t command, int16_t* out) override;
  void SetupMenus() override;
  bool HasMark2() override { return false; }
  bool HasMark1() override { return false; }
  bool IsSelected() override { return false; }
  bool IsSelectable() override { return false; }
  int16_t GetTagUIConstraint() override { return fKindTag; }
  int16_t MinPointCount() override { return 0; }

  int16_t GetFieldID() override { return fID; }
  // Kind 0 is a field switched off.
  int16_t IsInEffect() override { return fFieldKind != 0; }
  // One element, the field's law, while it is on.
  int16_t ElementBaseCount() override { return fFieldKind != 0; }
  int16_t ActsOnSingleBodies() override { return 1; }

  // Each field's property codes: the radio codes of its kinds, its strengths and its own values,
  // read by the getters and setters here.
  virtual const TPropertyTable<TEnvCnstr>& FieldProperties() = 0;
  int16_t GetRadioProperty(FourCharCode code, int16_t* selected, int16_t* enabled) override;
  void SelectRadioProperty(FourCharCode code) override;
  int16_t GetRealProperty(FourCharCode code, Extended* value, Extended* lower, Extended* upper,
                          UnitCode* unit, int16_t* enabled) override;
  void SetRealProperty(FourCharCode code, Extended value) override;
  TEquation* GetValueProperty(FourCharCode code, Extended* lower, Extended* upper, UnitCode* unit,
                              int16_t* enabled) override;
  void SetValueProperty(FourCharCode code, TEquation* value) override;
  int16_t GetPopupProperty(FourCharCode code, int16_t* item, int16_t* enabled) override;
  void SetPopupProperty(FourCharCode code, int16_t item) override;
  // The field's kind as its radio codes choose it.
  virtual void SetKind(int16_t kind) = 0;
  // Kind 1 takes the value as its strength, kind 2 as its second one.
  void SetKindAndValue(int16_t kind, Extended value);
  // The kind byte of a field's record: 0 to 2, or the record is not the field's.
  static int16_t ReadKind(TTagReader* reader);
  // The field's group, when it has one.
  TGroup* Group();
  // The world's zero mass, when the field knows its world.
  TLink* ZeroMass();
  // Mode 0 of the group pairs its reference with the bodies: a field acting from the ground
  // makes the zero mass the group's reference as well as its own.
  void ActFromGround();
  void ActBetweenBodies(int16_t mode, int16_t includeListed);

  int16_t fKindTag = 0;
  int16_t fCommand = 0;
  int16_t fFieldKind = 0;
  Extended fStrength = 0;
  Extended fStrength2 = 0;
};

class TGravCnstr : public TEnvCnstr {
 public:
  SK_CLASS(358, TEnvCnstr)
  void Initialize() override;
  const TPropertyTable<TEnvCnstr>& FieldProperties() override;
  void BuildElements() override;
  void ReadOwnFields(TTagReader* reader) override;
  void WriteOwnFields(TTagWriter* writer) override;
  int16_t ActsOnSingleBodies() override { return fFieldKind == 1; }
  // Along a line the y component is measured in the world's fixed frame: the ground (0).
  int16_t EngineReferenceId() override;
  void SetKind(int16_t kind) override;
};

class TAirCnstr : public TEnvCnstr {
 public:
  SK_CLASS(359, TEnvCnstr)
  void Initialize() override;
  const TPropertyTable<TEnvCnstr>& FieldProperties() override;
  int16_t GetStringProperty(FourCharCode code, PString* value, int16_t* enabled) override;
  int16_t ElementBaseCount() override { return fFieldKind != 0 ? 2 : 0; }
  void BuildElements() override;
  void ReadOwnFields(TTagReader* reader) override;
  void WriteOwnFields(TTagWriter* writer) override;
  int16_t ActsOnSingleBodies() override { return 1; }
  void SetKind(int16_t kind) override;
};

class TElectCnstr : public TEnvCnstr {
 public:
  SK_CLASS(361, TEnvCnstr)
  void Initialize() override;
  const TPropertyTable<TEnvCnstr>& FieldProperties() override;
  void BuildElements() override;
  void ReadOwnFields(TTagReader* reader) override;
  void WriteOwnFields(TTagWriter* writer) override;
  int16_t ActsOnSingleBodies() override { return 0; }
  virtual void SetOn(int16_t on);
  void SetKind(int16_t kind) override { SetOn(kind); }
};

class TCustomCnstr : public TEnvCnstr {
 public:
  SK_CLASS(360, TEnvCnstr)
  ~TCustomCnstr() override;
  void Initialize() override;
  const TPropertyTable<TEnvCnstr>& FieldProperties() override;
  void EachValue(ValueRoutine routine, void* data) override;
  int16_t ElementBaseCount() override;
  void BuildElements() override;
  void ReadOwnFields(TTagReader* reader) override;
  void WriteOwnFields(TTagWriter* writer) override;
  int16_t ActsOnSingleBodies() override { return fFieldKind == 2; }
  int16_t EngineReferenceId() override;
  virtual void SetKind(int16_t kind, int16_t invalidate);
  void SetKind(int16_t kind) override { SetKind(kind, 1); }
  virtual int16_t CurrentSample();
  void LoadSample(int16_t n);

  int16_t fSample = 1;
  TEquation* fForceX = nullptr;
  TEquation* fForceY = nullptr;
  TEquation* fTorque = nullptr;
};

// Registers the collision and field groups and the four fields.
void RegisterEnvClasses();
