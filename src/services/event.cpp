#include "services/event.h"
