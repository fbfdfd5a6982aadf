#include "ui/Canvas.h"

namespace slvx4820::ui::detail
{

// Placeholder until the EQ analyzer and the EQ workspace arrive.
void Canvas::buildEqWorkspace()
{
}

void Canvas::setEqExpanded (bool expanded)
{
    eqExpanded = expanded;
}

} // namespace slvx4820::ui::detail
