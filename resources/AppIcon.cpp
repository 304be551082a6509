#include "resources/AppIcon.xpm.h"
#include "resources/Templates.h"

namespace resources {

const dlg::IconResource kAppIcon = {128, appIconXpm};

} // namespace resources
