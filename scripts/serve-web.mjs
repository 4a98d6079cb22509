// A static web server for plim's page, serving as static hosts do: each file compressed
// (brotli or gzip, whichever the browser takes, once per file and kept), with its type and
// a validator, nothing outside the folder. Used by run-web.sh and by the page's check.
//
// usage: node serve-web.mjs SITE_DIR [PORT] [HOST]
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.json': 'application/json',
  '.txt': 'text/plain; charset=utf-8',
};
const COMPRESSIBLE = new Set(['.html', '.js', '.mjs', '.wasm', '.css', '.svg', '.json', '.txt']);

// The encoding to send for an Accept-Encoding header: br before gzip, none when neither.
export function pickEncoding(accept) {
  const taken = new Map();
  for (const part of String(accept || '').split(',')) {
    const [name, ...params] = part.trim().toLowerCase().split(';');
    const q = params.map((p) => p.trim()).find((p) => p.startsWith('q='));
    taken.set(name, q ? Number(q.slice(2)) : 1);
  }
  for (const e of ['br', 'gzip']) if ((taken.get(e) ?? taken.get('*') ?? 0) > 0) return e;
  return null;
}

// Starts serving SITE on PORT (0: any free one) at HOST; resolves to the server once it listens.
export function serve(site, port = 0, host = '127.0.0.1') {
  const root = path.resolve(site);
  const cache = new Map(); // file -> { mtimeMs, raw, br, gzip }
  const server = http.createServer((req, res) => {
    let name;
    try {
      name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    const file = path.join(root, name.endsWith('/') ? `${name}index.html` : name);
    if (!file.startsWith(root + path.sep) || (req.method !== 'GET' && req.method !== 'HEAD')) {
      res.writeHead(file.startsWith(root + path.sep) ? 405 : 404).end();
      return;
    }
    let stat;
    try {
      stat = fs.statSync(file);
    } catch {
      stat = null;
    }
    if (!stat || !stat.isFile()) {
      res.writeHead(404, { 'Content-Type': 'text/plain; charset=utf-8' }).end('not found\n');
      return;
    }
    let entry = cache.get(file);
    if (!entry || entry.mtimeMs !== stat.mtimeMs) {
      entry = { mtimeMs: stat.mtimeMs, raw: fs.readFileSync(file) };
      cache.set(file, entry);
    }
    const ext = path.extname(file);
    const tag = `"${stat.size.toString(16)}-${Math.floor(stat.mtimeMs).toString(16)}"`;
    const headers = {
      'Content-Type': TYPES[ext] || 'application/octet-stream',
      'Cache-Control': 'no-cache',
      ETag: tag,
      'X-Content-Type-Options': 'nosniff',
    };
    let body = entry.raw;
    if (COMPRESSIBLE.has(ext)) {
      headers.Vary = 'Accept-Encoding';
      const encoding = pickEncoding(req.headers['accept-encoding']);
      if (encoding) {
        if (!entry[encoding]) {
          entry[encoding] = encoding === 'br'
            ? zlib.brotliCompressSync(entry.raw, {
              params: {
                [zlib.constants.BROTLI_PARAM_QUALITY]: 11,
                [zlib.constants.BROTLI_PARAM_SIZE_HINT]: entry.raw.length,
              },
            })
            : zlib.gzipSync(entry.raw, { level: 9 });
        }
        body = entry[encoding];
        headers['Content-Encoding'] = encoding;
      }
    }
    if (req.headers['if-none-match'] === tag) {
      res.writeHead(304, headers).end();
      return;
    }
    headers['Content-Length'] = body.length;
    res.writeHead(200, headers);
    res.end(req.method === 'HEAD' ? undefined : body);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => resolve(server));
  });
}

if (process.argv[1] && fileURLToPath(import.meta.url) === path.resolve(process.argv[1])) {
  const [site, port = '8000', host = '127.0.0.1'] = process.argv.slice(2);
  if (!site || !fs.existsSync(path.join(site, 'index.html'))) {
    console.error(`plim: serve-web.mjs wants the page's folder (with index.html), got "${site ?? ''}"`);
    process.exit(64);
  }
  serve(site, Number(port), host).then(
    (server) => {
      const { port: p } = server.address();
      console.log(`plim: serving ${path.resolve(site)} at http://${host}:${p}/ (compressed; Ctrl+C stops)`);
      console.log(`plim: options in the address: ?seed=N ?start=SECONDS, e.g. http://${host}:${p}/?start=57`);
    },
    (e) => {
      console.error(`plim: cannot serve on ${host}:${port}: ${e.message}` +
        (e.code === 'EADDRINUSE' ? ' (another server has the port: PORT=8001 ./scripts/run-web.sh)' : ''));
      process.exit(1);
    },
  );
}
