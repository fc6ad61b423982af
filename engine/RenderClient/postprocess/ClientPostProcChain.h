#pragma once

#include "postprocess/ClientPostProcEffect.h"
