// The command numbers of the world's menus (World, Object, Define and Measure) and of the
// dialogs they open: a dialog that a command opens carries the command's number. The menu bar
// of the resources names the same numbers (its shell menus as their twins); the ones the menu
// layer knows itself are in toolbox/command_numbers.h.
#pragma once

#include <cstdint>

#include "toolbox/command_numbers.h"

// ---- the World menu and the world's dialogs ----
constexpr int16_t cWorldSettings = 1005;
constexpr int16_t cRedraw = 1006;
constexpr int16_t cNewFrame = 1009;
constexpr int16_t cAttachPicture = 1012;
constexpr int16_t cDrawingSettings = 1014;
constexpr int16_t cBackColor = 1025;
constexpr int16_t cLockGadgets = 1026;
constexpr int16_t cSimulationSettings = 1039;
constexpr int16_t cDuplicate = 1045;
constexpr int16_t cLeavePlayerMode = 1053;
constexpr int16_t cPlayerMode = 1054;
constexpr int16_t cStopConditions = 1056;
constexpr int16_t cShowCoordinates = 1071;
constexpr int16_t cShowFrameIndicator = 1072;
constexpr int16_t cShowToolStrip = 1073;
constexpr int16_t cShowScrollBars = 1074;
constexpr int16_t cShowControls = 1075;  // the tool strip and the scroll bars together
constexpr int16_t cShowAxes = 1076;      // the ground's axes
constexpr int16_t cWindowSettings = 1077;
constexpr int16_t cShowGrid = 1084;
constexpr int16_t cShowRulers = 1085;
constexpr int16_t cBringToFront = 1094;
constexpr int16_t cSendToBack = 1095;
constexpr int16_t cGadgetKind = 1104;
constexpr int16_t cSnapToGrid = 1110;
constexpr int16_t cInformationPalette = 10000;
constexpr int16_t cDisplayPalette = 10100;
// The force fields of the environment.
constexpr int16_t cGravity = 10420;
constexpr int16_t cAirResistance = 10421;
constexpr int16_t cElectricForce = 10422;
constexpr int16_t cCustomForce = 10423;

// ---- the tools ----
// The tools the world knows by number (of cFirstTool to cLastTool): the arrow, the handle
// drags', the rotate tool, the two magnifiers, one the strip does not show, and the text boxes'
// tool; then the creation tools, numbered by their prototype worlds.
constexpr int16_t cArrowTool = 2000;
constexpr int16_t cHandleTool = 2001;
constexpr int16_t kRotateTool = 2003;
constexpr int16_t kZoomInTool = 2005;
constexpr int16_t kZoomOutTool = 2006;
constexpr int16_t cHiddenTool = 2007;
constexpr int16_t kTextTool = 2010;
constexpr int16_t kFirstCreationTool = 2500;
constexpr int16_t kCircleTool = 2500;
constexpr int16_t kRectangleTool = 2503;
constexpr int16_t kSquareTool = 2502;
constexpr int16_t kPolygonTool = 2511;
constexpr int16_t kRodTool = 2509;
constexpr int16_t kLastCreationTool = 2550;

// ---- the Run menu: the frame commands, also the frame indicator's buttons ----
enum : int16_t {
  kRunCommand = 1031, kRewindCommand = 1032, kStopCommand = 1034, kRunOrStopCommand = 1035,
  kPlayBackCommand = 1036, kComputeFrameZeroCommand = 1042, kResetStartHereCommand = 1043,
  kResetRecordingCommand = 1100, kNextFrameCommand = 1101, kPreviousFrameCommand = 1102
};

// ---- the Object menu and the object dialogs ----
constexpr int16_t cProperties = 1600;  // the dialog the selected objects share
constexpr int16_t cFirstTextSize = 1601;
constexpr int16_t cLastTextSize = 1699;
constexpr int16_t cBodyDialog = 10410;
constexpr int16_t cSpringDialog = 10411;
constexpr int16_t cRopeDialog = 10412;
constexpr int16_t cDamperDialog = 10413;
constexpr int16_t cBodyMotionDialog = 10414;
constexpr int16_t cBodyInertiaDialog = 10415;
constexpr int16_t cMeterDialog = 10416;
constexpr int16_t cInputDialog = 10417;
// The vectors shown on a body: velocity, acceleration and force (first + kind), then the
// forces of each cause and the command that hides every vector.
constexpr int16_t cShowVelocity = 1150;
constexpr int16_t cShowAcceleration = 1151;
constexpr int16_t cShowForce = 1152;
constexpr int16_t cShowGravityForce = 1153;
constexpr int16_t cShowElectricForce = 1154;
constexpr int16_t cShowAirResistance = 1155;
constexpr int16_t cShowCustomForce = 1156;
constexpr int16_t cShowNormalForce = 1157;
constexpr int16_t cShowFriction = 1158;
constexpr int16_t cHideAllVectors = 1159;
constexpr int16_t cShowCenterOfMass = 1105;
// The text faces: plain, then one command a face bit.
constexpr int16_t cPlainText = 11001;
constexpr int16_t cBoldText = 11002;
constexpr int16_t cItalicText = 11003;
constexpr int16_t cUnderlineText = 11004;
constexpr int16_t cOutlineText = 11005;
constexpr int16_t cCondensedText = 11006;
constexpr int16_t cShadowText = 11007;
constexpr int16_t cExtendedText = 11008;

// ---- the Measure and Define menus ----
constexpr int16_t cFirstMeasure = 5000;  // "Output...": a meter of its own choosing
constexpr int16_t cMeasureVelocity = 5001;
constexpr int16_t cLastMeasure = 5199;
constexpr int16_t cFirstDefine = 5200;  // "Input..."
constexpr int16_t cLastDefine = 5399;
// A body's inputs.
constexpr int16_t cDefineX = 5201;
constexpr int16_t cDefineY = 5202;
constexpr int16_t cDefineAngle = 5203;
constexpr int16_t cDefineVelocity = 5204;
constexpr int16_t cDefineSpeedAndDirection = 5205;
constexpr int16_t cDefineVX = 5206;
constexpr int16_t cDefineVY = 5207;
constexpr int16_t cDefineAngularVelocity = 5210;
constexpr int16_t cDefineMass = 5211;
constexpr int16_t cDefineMoment = 5212;
constexpr int16_t cDefineStaticFriction = 5213;
constexpr int16_t cDefineKineticFriction = 5214;
constexpr int16_t cDefineElasticity = 5215;
constexpr int16_t cDefineCharge = 5216;
// A point's.
constexpr int16_t cDefinePointX = 5230;
constexpr int16_t cDefinePointY = 5231;
constexpr int16_t cDefinePointAngle = 5232;
constexpr int16_t cDefinePointPosition = 5233;
// The constraints': each kind's own items, most of them turned into the shared ones below.
constexpr int16_t cDefineJointActiveWhen = 5240;
constexpr int16_t cFirstDefineRotaryMotor = 5250;  // a rotary motor's items: the motor's less 20
constexpr int16_t cLastDefineRotaryMotor = 5260;
constexpr int16_t cDefineMotorActiveWhen = 5270;
constexpr int16_t cFirstDefineMotorDrive = 5271;  // power, force, length, velocity, acceleration
constexpr int16_t cLastDefineMotorDrive = 5275;
constexpr int16_t cFirstDefineMotorLimit = 5276;
constexpr int16_t cLastDefineMotorLimit = 5280;
constexpr int16_t cDefineTorqueActiveWhen = 5290;
constexpr int16_t cDefineTorque = 5291;
constexpr int16_t cDefineForceActiveWhen = 5300;
constexpr int16_t cDefineForce = 5301;  // x and y
constexpr int16_t cDefineForceX = 5302;
constexpr int16_t cDefineForceY = 5303;
constexpr int16_t cDefineForceByMagnitude = 5304;
constexpr int16_t cDefineRopeActiveWhen = 5310;
constexpr int16_t cDefineRopeLength = 5311;
constexpr int16_t cDefineRopeElasticity = 5312;
constexpr int16_t cDefineSpringActiveWhen = 5320;
constexpr int16_t cDefineSpringConstant = 5321;
constexpr int16_t cDefineRestLength = 5322;
constexpr int16_t cDefineRotarySpringActiveWhen = 5330;
constexpr int16_t cDefineRotarySpringConstant = 5331;
constexpr int16_t cDefineRestAngle = 5332;
constexpr int16_t cDefineDamperActiveWhen = 5340;
constexpr int16_t cDefineDampingCoefficient = 5341;
constexpr int16_t cDefineLimitActiveWhen = 5350;
constexpr int16_t cDefineMaximumAngle = 5351;
constexpr int16_t cDefineLimitElasticity = 5352;
// Shared by every constraint: its value, its elasticity and its active-when condition.
constexpr int16_t cDefineConstraintValue = 5397;
constexpr int16_t cDefineConstraintElasticity = 5398;
constexpr int16_t cDefineActiveWhen = 5399;
