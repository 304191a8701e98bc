#include "XmlElement.h"
