// A core file that uses Qt: the layering check must name it.
#include <QString>
