import { isIP } from 'node:net';
import { parseArgs } from 'node:util';
import { createApp } from './app.ts';
import type { Logger, ServerOptions } from './backend.ts';
import { isRuleWorker, serveRules } from './detect/rule-worker.ts';

const USAGE = 'usage: quelda-backend serve --host 127.0.0.1 --port N [--frontend-dir DIR] [--models-missing] [--download-step-ms MS] [--fail-model-download NAME]';

const logger: Logger = {
  info: (line) => process.stdout.write(`${new Date().toISOString()} ${line}\n`),
  error: (line) => process.stderr.write(`${new Date().toISOString()} ${line}\n`),
};

function isLoopback(host: string): boolean {
  return host === 'localhost' || host === '::1' || (isIP(host) === 4 && host.startsWith('127.'));
}

function parseOptions(argv: string[]): ServerOptions {
  const { positionals, values } = parseArgs({
    args: argv,
    allowPositionals: true,
    options: {
      host: { type: 'string', default: '127.0.0.1' },
      port: { type: 'string' },
      'frontend-dir': { type: 'string' },
      'models-missing': { type: 'boolean', default: false },
      'download-step-ms': { type: 'string', default: '150' },
      'fail-model-download': { type: 'string' },
    },
  });
  const port = Number(values.port);
  const stepMs = Number(values['download-step-ms']);
  if (positionals[0] !== 'serve' || !Number.isInteger(port) || port < 0 || port > 65535 || !Number.isInteger(stepMs) || stepMs < 0) {
    throw new Error(USAGE);
  }
  // The API holds personal data; it must never be reachable from another machine.
  if (!isLoopback(values.host)) throw new Error(`refusing to listen on ${values.host}: only loopback hosts are allowed`);
  return {
    host: values.host,
    port,
    token: process.env.QUELDA_API_TOKEN || null,
    frontendOrigin: process.env.QUELDA_FRONTEND_ORIGIN || null,
    frontendDir: values['frontend-dir'] ?? null,
    modelsMissing: values['models-missing'],
    downloadStepMs: stepMs,
    failModelDownload: values['fail-model-download'] ?? null,
    logRequests: process.env.QUELDA_STANDIN_LOG_REQUESTS === '1',
  };
}

function main(): void {
  // The shell may stop reading our output; a log line that cannot be written must not end the API.
  for (const stream of [process.stdout, process.stderr]) stream.on('error', () => {});
  let options: ServerOptions;
  try {
    options = parseOptions(process.argv.slice(2));
  } catch (error) {
    logger.error(error instanceof Error ? error.message : String(error));
    process.exit(2);
  }
  const server = createApp(options, logger);
  server.on('error', (error) => {
    logger.error(`cannot listen on ${options.host}:${options.port}: ${error.message}`);
    process.exit(1);
  });
  server.listen(options.port, options.host, () => {
    const address = server.address();
    const port = typeof address === 'object' && address ? address.port : options.port;
    logger.info(`quelda-backend (stand-in) listening on http://${options.host}:${port}`);
    logger.info(`API token ${options.token ? 'required' : 'not required (browser mode)'}; front-end origin ${options.frontendOrigin ?? 'none'}`);
    if (options.frontendDir) logger.info(`serving the front end from ${options.frontendDir}`);
  });
  for (const signal of ['SIGTERM', 'SIGINT'] as const) {
    process.on(signal, () => {
      logger.info(`stopping on ${signal}`);
      server.close();
      server.closeAllConnections();
      process.exit(0);
    });
  }
}

// The same program serves as the thread that matches detection rules (detect/rule-engine.ts).
if (isRuleWorker()) serveRules();
else main();
