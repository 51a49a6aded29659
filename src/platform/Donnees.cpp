#include "Donnees.h"
