// TPolygon: the body whose outline is a polygon of any number of vertices, kept in a linked
// TTable (one row (x, y) per vertex, body coordinates, outline order, not closed) that is
// written before the polygon. Area, centroid and second moment of area come from the engine's
// area_cofm; the polygon keeps its vertices about its centre of mass by standing on it.
#pragma once

#include <vector>

#include "world/mass.h"
#include "world/table.h"

constexpr int16_t kPolygonBodyRecord = 1201;
// area_cofm's status for repeated points or a crossing outline, in the program's code space.
constexpr int16_t kBadOutlineCode = 2010 - 29999;

class TPolygon : public TMass {
 public:
  SK_CLASS(517, TMass)
  ~TPolygon() override;
  void Initialize() override;

  void LinkChanged(TLink* sender, int16_t code) override;
  void LinkRemoved(TLink* object) override;
  int16_t ReadRecord(TTagReader* reader, int16_t tag) override;
  void ReadLinkedObject(TTagReader* reader, int16_t tag, int16_t recordType, TStreamObject* found) override;
  void EndRead(TTagReader* reader) override;
  void WriteRecord(int16_t tag, TTagWriter* writer) override;
  void WriteObject(TTagWriter* writer, int16_t byReference) override;
  void WriteRecords(TTagWriter* writer) override;
  bool IsValid() override { return CountVertices() > 2; }
  // Built vertex by vertex with clicks; its corner handles scale it.
  TCommand* MakeCreateTracker(int16_t tool, void* view, TLink* world, TTagReader* reader) override;
  TCommand* MakeResizeTracker(void* view, TLink* world, int16_t handle, const TrackerPress& press) override;
  bool IsEngineBody() override { return true; }

  void CalcArea() override;
  void CalcRadius() override { ComputeBounds(); }
  Extended GetPlanarMoment() override;
  Extended GetShellMoment() override { return 2 * GetPlanarMoment(); }
  Extended Get3DSolidMoment() override { return 0.8L * GetPlanarMoment(); }
  ExtVector GetLocalCofM() override;
  bool Vect2Inside(const ExtVector& p) override;
  void DrawShape(const SKRect& rect, uint8_t mode, bool framed, int16_t inset) override;

  virtual void SetVertexTable(TTable* table);
  virtual void SetLastVertex(const ExtVector& v);
  virtual void AppendVertex(const ExtVector& v);
  virtual ExtVector RemoveLastVertex();
  virtual bool GetVertex(int16_t i, ExtVector* out);
  virtual void Recentre();
  virtual void ComputeBounds();
  virtual void CentreOnCentroid();
  // Out: area (positive), second moment of area about the centroid, centroid (body coordinates).
  virtual void CalcAreaMomentCentroid(Extended* area, Extended* moment, ExtVector* cofm);
  // anchor: the world position of the box corner opposite the handle; corner: the handle's.
  virtual void BeginScale(const ExtVector& anchor, const ExtVector& corner);
  virtual void EndScale();
  virtual void DragScale(int16_t handle, const ExtVector& anchor, const ExtVector& point);
  virtual int16_t CountVertices() { return fVertexTable ? fVertexTable->CountPoints() : 0; }

  struct PolygonScaleState {
    ExtVector corner;
    TransformRecord anchorToWorld, worldToAnchor;
    Extended angle;
    std::vector<ExtVector> points;
  };

  TTable* fVertexTable = nullptr;
  int16_t fBadOutline = 0;
  int16_t fCentred = 0;
  PolygonScaleState* fScaleState = nullptr;
};

TPolygon* NewPolygon();
void RegisterPolygonClass();
