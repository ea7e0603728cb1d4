#include "output/output_format.h"
