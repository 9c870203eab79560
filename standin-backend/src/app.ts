import type { Server } from 'node:http';
import type { Backend, Logger, ServerOptions } from './backend.ts';
import { syncCrashMarker } from './crash-folder.ts';
import { Router } from './http/router.ts';
import { createBackendServer } from './http/server.ts';
import { anonymizationRoutes } from './routes/anonymization.ts';
import { crashReportRoutes } from './routes/crash-reports.ts';
import { detectionRoutes } from './routes/detection.ts';
import { documentRoutes } from './routes/documents.ts';
import { modelRoutes } from './routes/models.ts';
import { processingLogRoutes } from './routes/processing-log.ts';
import { profileRoutes } from './routes/profiles.ts';
import { projectRoutes } from './routes/projects.ts';
import { ruleRoutes } from './routes/rules.ts';
import { securityRoutes } from './routes/security.ts';
import { settingsRoutes } from './routes/settings.ts';
import { testHookRoutes } from './routes/test-hooks.ts';
import { createStore } from './state.ts';

export function createApp(options: ServerOptions, logger: Logger): Server {
  const backend: Backend = { store: createStore({ modelsMissing: options.modelsMissing }), options, logger };
  // The setting starts off with every start; a marker left by the last run would keep the shell writing reports.
  syncCrashMarker(logger, backend.store.settings.crash_reporting_enabled === 'true');
  const router = new Router();
  for (const routes of [
    documentRoutes,
    detectionRoutes,
    anonymizationRoutes,
    projectRoutes,
    ruleRoutes,
    profileRoutes,
    processingLogRoutes,
    settingsRoutes,
    crashReportRoutes,
    modelRoutes,
    securityRoutes,
  ]) {
    routes(router, backend);
  }
  if (QUELDA_TEST_BUILD) testHookRoutes(router, backend);
  return createBackendServer(backend, router);
}
