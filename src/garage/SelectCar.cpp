#include "garage/SelectCar.h"
