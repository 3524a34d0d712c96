#include "launcher/LoginInputPanel.h"
