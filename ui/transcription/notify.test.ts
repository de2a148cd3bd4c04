import { beforeAll, describe, expect, it } from 'vitest';
import { createStore } from '../core/store';
import type { Job } from './job';
import { askNotificationPermissionWhenQueued, notifyDone, type NotificationPlatform } from './notify';
import { testJob } from './testing/engine_fixtures';
import { loadEnglish } from '../core/testing/english';

beforeAll(loadEnglish);

function platform(focused: boolean, permission: NotificationPermission, answer: Promise<NotificationPermission> = Promise.resolve('granted')) {
  const shown: [string, string][] = [];
  let requests = 0;
  const page: NotificationPlatform = {
    hasFocus: () => focused,
    notifications: {
      permission,
      requestPermission: () => {
        requests++;
        return answer;
      },
      show: (title, body) => shown.push([title, body]),
    },
  };
  return { page, shown, requests: () => requests };
}

describe('notifyDone', () => {
  it('notifies only when the window is not focused and the permission is granted', () => {
    const away = platform(false, 'granted');
    notifyDone('talk.mp3', away.page);
    expect(away.shown).toEqual([['Quillmere', 'Transcript ready: talk.mp3']]);
    for (const [focused, permission] of [
      [true, 'granted'],
      [false, 'default'],
      [false, 'denied'],
    ] as const) {
      const other = platform(focused, permission);
      notifyDone('talk.mp3', other.page);
      expect(other.shown).toEqual([]);
    }
    expect(() => notifyDone('x', { hasFocus: () => false })).not.toThrow();
  });
});

describe('asking for the permission', () => {
  const jobsStore = () => createStore<{ jobs: Job[] }>(() => ({ jobs: [] }));

  it('asks once a job is queued while the permission is undecided, and accepts a refusal silently', async () => {
    const store = jobsStore();
    const undecided = platform(false, 'default', Promise.reject(new Error('dismissed')));
    const stop = askNotificationPermissionWhenQueued(store, undecided.page);
    store.setState({ jobs: [testJob({ status: 'ready' })] });
    expect(undecided.requests()).toBe(0);
    store.setState({ jobs: [testJob({ status: 'queued' })] });
    store.setState({ jobs: [testJob({ status: 'queued' })] });
    expect(undecided.requests()).toBe(1);
    await new Promise((resolve) => setTimeout(resolve, 0));
    store.setState({ jobs: [testJob({ status: 'queued' })] });
    expect(undecided.requests()).toBe(2);
    stop();

    const decided = platform(false, 'denied');
    askNotificationPermissionWhenQueued(store, decided.page);
    store.setState({ jobs: [testJob({ status: 'queued' })] });
    expect(decided.requests()).toBe(0);
  });
});
