/*
 * CreateServerEngine creates no engine: callers get an ENError with code -1.
 */
#include "ServerEngine.h"

#include "jobs/NError.h"

std::shared_ptr<IUpdateEngine> CreateServerEngine() {
  throw ENError("Обновление с сервера приложения в этой сборке программы недоступно.", -1);
}
