#pragma once
// Registers the control panel's own control classes with a control factory:
// "ControlPanel.MainControl", "ControlPanel.Panel.DriverStandardProperties",
// "ControlPanel.View.Device", "ControlPanel.Panel.SampleRate" and
// "ControlPanel.Panel.BufferSize". The application calls it once, after the
// standard controls and before any skin control is created.
#include "ControlBase/ControlFactory.h"

// S_OK, or the first failed registration's result.
Oryx::ORYXRESULT RegisterControlPanelClasses(Oryx::LControlFactory& factory);
