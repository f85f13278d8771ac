// A core file that includes a window header: the layering check must name it.
#include "forms/AnaUnit.h"
