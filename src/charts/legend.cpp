// The legend: its layout and drawing.
#include "charts/charts.h"

// The legend takes no room and draws nothing until its layout is built.
void legdlayo(graf *) {}
void legdrend(graf *) {}
