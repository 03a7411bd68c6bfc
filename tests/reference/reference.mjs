// fsrs-rs, through its Node binding, on a set of scored reviews:
//   node reference.mjs NODE_MODULES_PARENT evaluate|fit INPUT.json
// INPUT: {"w": [21 numbers] or [[21 numbers], ...], "questions": [[grade, days, ...], ...],
//         "items": [[question, length], ...]}
// Prints one line of JSON: evaluate {"evaluations": [{"logLoss", "rmseBins"}, ...], "seconds"};
// fit {"w": [...], "seconds"}. A failure of the package prints {"error"} and exits with 3.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';

const [modules, command, input] = process.argv.slice(2);
if (!modules || !['evaluate', 'fit'].includes(command) || !input) {
    console.error('usage: node reference.mjs NODE_MODULES_PARENT evaluate|fit INPUT.json');
    process.exit(2);
}
const require = createRequire(join(modules, 'package.json'));
const fsrs = require('@open-spaced-repetition/binding');

const data = JSON.parse(readFileSync(input, 'utf8'));
// One review object per review of a question, shared by every item that holds it.
const reviews = data.questions.map((flat) => {
    const list = [];
    for (let i = 0; i < flat.length; i += 2) {
        list.push(new fsrs.FSRSBindingReview(flat[i], flat[i + 1]));
    }
    return list;
});
const items = data.items.map(([q, length]) => new fsrs.FSRSBindingItem(reviews[q].slice(0, length)));

try {
    const started = process.hrtime.bigint();
    const seconds = () => Number(process.hrtime.bigint() - started) / 1e9;
    if (command === 'evaluate') {
        const sets = Array.isArray(data.w[0]) ? data.w : [data.w];
        const evaluations = sets.map((w) => {
            const { logLoss, rmseBins } = new fsrs.FSRSBinding(w).evaluate(items);
            return { logLoss, rmseBins };
        });
        console.log(JSON.stringify({ evaluations, seconds: seconds() }));
    } else {
        const w = await fsrs.computeParameters(items, { enableShortTerm: true });
        console.log(JSON.stringify({ w: Array.from(w), seconds: seconds() }));
    }
} catch (error) {
    console.log(JSON.stringify({ error: String(error && error.message ? error.message : error) }));
    process.exit(3);
}
