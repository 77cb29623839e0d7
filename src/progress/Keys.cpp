#include "progress/Keys.h"
