// Detection and anonymisation of a 1 MB text through the real executable over loopback HTTP:
// time to the first streamed batch, total detection time, number of detections, anonymisation time,
// for a megabyte of letters and for a megabyte long list of numbers.
import { sampleLetter } from '../src/samples.ts';
import { readEvents, startBackend } from '../test/harness.ts';

const TARGET_BYTES = 1_000_000;

function megabyteText(): string {
  const letters = [sampleLetter('de').text, sampleLetter('en').text];
  const parts: string[] = [];
  let bytes = 0;
  for (let i = 0; bytes < TARGET_BYTES; i++) {
    // Vary the values a little so that the mapping grows like a real corpus would.
    const part = letters[i % 2]!.replaceAll('Schmidt', `Schmidt${i % 97 === 0 ? '' : '-Weber'}`).replaceAll('2024', String(2000 + (i % 25)));
    parts.push(part);
    bytes += Buffer.byteLength(part);
  }
  return parts.join('\n');
}

// A list of some 60,000 numbers of one area code: as many distinct values, all sharing their first words.
function numberList(): string {
  const lines: string[] = [];
  for (let i = 0, bytes = 0; bytes < TARGET_BYTES; i++) {
    lines.push(`Tel. 030 ${1_000_000 + i * 7}`);
    bytes += lines.at(-1)!.length + 1;
  }
  return lines.join('\n');
}

const backend = await startBackend({ token: 'bench-token' });
try {
  for (const [name, text] of [
    ['letters', megabyteText()],
    ['number list', numberList()],
  ] as const) {
    const doc = await backend.json('POST', '/documents/paste', { body: { text } });
    const started = performance.now();
    let firstBatchMs = 0;
    const response = await backend.api('POST', `/documents/${doc.id}/detect`, { headers: { Accept: 'text/event-stream' } });
    const events = await readEvents(response, (event) => {
      if (event.event === 'detections_batch' && firstBatchMs === 0) firstBatchMs = performance.now() - started;
    });
    const detectMs = performance.now() - started;
    const complete = events.find((e) => e.event === 'complete')!.data;
    const anonymizeStarted = performance.now();
    const result = await backend.json('POST', `/documents/${doc.id}/anonymize`, { body: {} });
    const anonymizeMs = performance.now() - anonymizeStarted;
    console.log(`${name}: ${Buffer.byteLength(text)} bytes, ${text.length} UTF-16 units`);
    console.log(`  detection: ${complete.total_detections} detections in ${detectMs.toFixed(0)} ms (backend ${complete.duration_ms} ms)`);
    console.log(`  first batch after ${firstBatchMs.toFixed(0)} ms; ${events.filter((e) => e.event === 'detections_batch').length} batches`);
    console.log(`  anonymisation: ${result.stats.total_replacements} replacements, ${result.stats.unique_entities} entities in ${anonymizeMs.toFixed(0)} ms`);
  }
} finally {
  await backend.stop();
}
