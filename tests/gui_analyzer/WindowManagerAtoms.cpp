#include "gui_analyzer/WindowManagerAtoms.h"

// Before main, so before JUCE opens its display.
namespace
{
const bool atomsCreated = slvx4820::test::createWindowManagerAtoms();
}
