#include "output/upload_body.h"
